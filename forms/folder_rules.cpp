/*
 * Decides whether a path lies in a folder and hands out the folder choice parameters of a
 * registered source. Both paths pass through the same normalisation, after which a plain prefix
 * test is enough. The source is asked at each call; without one, or while it reports not loaded,
 * the defaults apply.
 */
#include "forms/folder_rules.h"

#include "core/state/company_state.h"

#include <QDir>
#include <QFileInfo>

namespace zeter {

namespace {

FolderChoiceParametersSource& source() {
    static FolderChoiceParametersSource s;
    return s;
}

// Absolute, clean, links resolved as far as the path exists, with a trailing "/".
QString normalized_folder(const QString& path) {
    QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // Resolve the longest existing part, keep the rest as written.
    QString existing = absolute;
    QString rest;
    // Walks up until a part exists. For /data/a/b with only /data there, existing ends as /data
    // and rest as a/b; rest is cut from absolute each time, so it grows by one name per turn.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            existing = QStringLiteral("/");
            rest = absolute.mid(1);
            break;
        }
        existing = existing.left(slash);
        rest = absolute.mid(slash + 1);
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, which can happen if it vanishes
    // after the loop.
    if (canonical.isEmpty())
        canonical = existing;
    QString out = rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
    if (!out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    return out;
}

}  // namespace

// Returns the former source, so a caller can put it back.
FolderChoiceParametersSource set_folder_choice_parameters_source(FolderChoiceParametersSource s) {
    FolderChoiceParametersSource previous = std::move(source());
    source() = std::move(s);
    return previous;
}

FolderChoiceParameters folder_choice_parameters() {
    if (!source())
        return {};
    FolderChoiceParameters p = source()();
    if (!p.loaded)
        return {};
    return p;
}

bool path_inside_folder(const QString& path, const QString& data_folder) {
    if (data_folder.trimmed().isEmpty() || path.trimmed().isEmpty())
        return false;
    // The trailing "/" keeps /data2 out of /data: "/data2/" does not start with "/data/", while
    // the folder itself does.
    return normalized_folder(path).startsWith(normalized_folder(data_folder));
}

bool path_inside_data_folder(const QString& path) { return path_inside_folder(path, current_company().direktorij); }

}  // namespace zeter
