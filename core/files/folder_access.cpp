/*
 * Tests whether one path lies inside another by comparing their normalized forms, and grants or
 * refuses folder access on the result. The access check asks the installed reader first and
 * compares paths only while the block is on. That reader is shared by the whole process and can be
 * replaced at any time.
 */
#include "core/files/folder_access.h"

#include "core/registration/registration_points.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"

#include <QDir>
#include <QFileInfo>

namespace zeter {

namespace {

// A function-local static is built on first use, so the reader exists even when called for during
// static initialisation.
std::function<bool()>& block_reader() {
    static std::function<bool()> reader;
    return reader;
}

[[maybe_unused]] const bool g_block_reader_enrolled =
    enrol_registration_point("folder_block_reader", [] { return static_cast<bool>(block_reader()); });

// Absolute, clean, links resolved as far as the path exists, with a trailing "/".
QString normalized_folder(const QString& path) {
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // Resolve the longest existing part, keep the rest as written.
    QString existing = absolute;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash <= 0) {
            existing = QStringLiteral("/");
            rest = absolute.mid(1);
            break;
        }
        existing = existing.left(slash);
        // Cut from the full path each time, so the rest grows: with only "/data" present,
        // "/data/new/x" gives "x", then "new/x".
        rest = absolute.mid(slash + 1);
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    QString out = rest.isEmpty() ? canonical : QDir::cleanPath(canonical + u'/' + rest);
    if (!out.endsWith(u'/'))
        out += u'/';
    return out;
}

}  // namespace

bool path_inside_folder(const QString& path, const QString& folder) {
    if (folder.trimmed().isEmpty() || path.trimmed().isEmpty())
        return false;
    // Both end in "/": a name that merely begins like the folder's is not below it.
    return normalized_folder(path).startsWith(normalized_folder(folder));
}

bool path_inside_data_folder(const QString& path) { return path_inside_folder(path, current_company().direktorij); }

void set_folder_block_reader(std::function<bool()> reader) { block_reader() = std::move(reader); }

bool folder_block_on() { return block_reader() && block_reader()(); }

bool folder_access_allowed(const QString& path) {
    // Either kind of slash ends the folder part, so "/data/001/a.txt" is tested as "/data/001/".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (cut < 0) return true;
    if (!folder_block_on()) return true;
    if (path_inside_data_folder(path.left(cut + 1))) return true;
    show_error(QStringLiteral("Nimate dostopa do izbrane mape!"));
    return false;
}

}  // namespace zeter
