/*
 * Takes database paths apart and puts them together as the server expects them, by text alone. The
 * separator style comes from the linux flag of the current company, which most of the path
 * functions read directly or through to_server_path, so results depend on that shared state at the
 * time of the call. compose_mapped_path runs in two steps, resolve_mapped_prefix to settle the
 * prefix and join_mapped_path to combine, and each step can be called alone. split_database_path
 * also shortens companion paths so that they keep matching the main one.
 */
#include "core/paths/server_paths.h"

#include "core/paths/database_names.h"
#include "core/state/company_state.h"
#include "core/text/number_text.h"

namespace zeter {

namespace {

bool has_drive(const QString& path) {
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter();
}

// "C:\x" -> "\x"; a path without a drive is left alone.
QString without_drive(const QString& path) { return has_drive(path) ? path.mid(2) : path; }

// First "\" or ":" at index 1 or later; -1 when none.
qsizetype first_separator(const QString& s) {
    // The search starts at 1, so a leading separator is passed over and the result is never 0.
    const qsizetype b = s.indexOf(u'\\', 1);
    const qsizetype c = s.indexOf(u':', 1);
    if (b < 0)
        return c;
    if (c < 0)
        return b;
    return std::min(b, c);
}

// split is counted without a leading "\\", so the companion is measured the same way. With main
// path host:/a the split is 4, and host:/b becomes /b; a companion whose separator lies elsewhere
// stays whole.
void strip_companion(QString& companion, QChar separator, qsizetype split) {
    const QString s = companion.startsWith(u"\\\\") ? companion.mid(2) : companion;
    const qsizetype own = separator == u'@' ? s.indexOf(u'@') : first_separator(s);
    if (own >= 1 && own == split)
        companion = s.mid(own + 1);
}

}  // namespace

QString to_slashes(const QString& path) {
    QString r = path;
    r.replace(u'\\', u'/');
    return r;
}

QString to_backslashes(const QString& path) {
    const qsizetype slash = path.indexOf(u'/');
    const qsizetype backslash = path.indexOf(u'\\');
    // In host/3050:C:/data the first slash is followed by a digit and stays, while the later one
    // changes: host/3050:C:\data. A slash at the very end has no next character to test, hence the
    // size check.
    const bool keep = slash >= 0 && (backslash < 0 || slash < backslash) && slash + 1 < path.size() &&
                      is_ascii_digit(path.at(slash + 1));
    QString r = path;
    for (qsizetype i = 0; i < r.size(); ++i) {
        if (r.at(i) == u'/' && !(keep && i == slash))
            r[i] = u'\\';
    }
    return r;
}

QString to_server_path(const QString& path) {
    return current_company().linux ? to_slashes(path) : to_backslashes(path);
}

QChar path_separator() { return current_company().linux ? QChar(u'/') : QChar(u'\\'); }

namespace {
// Gives -1 when there is no delimiter; the callers add 1, so the file name is then the whole text
// and the folder part is empty.
qsizetype last_delimiter(const QString& path) {
    if (current_company().linux)
        return path.lastIndexOf(u'/');
    // Taking the later of the two lets C:x.gdb split into C: and x.gdb.
    return std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u':'));
}
}  // namespace

QString extract_file_name_srv(const QString& path) { return path.mid(last_delimiter(path) + 1); }

QString extract_file_path_srv(const QString& path) { return path.left(last_delimiter(path) + 1); }

// Returns before the split leave both companions untouched, including the local case.
void split_database_path(QString& server, ServerProtocol& protocol, const QString& path, QString& first_companion,
                         QString& second_companion, int local) {
    const QString p = path.trimmed();
    if (local == 1 || p.isEmpty()) {
        server = QStringLiteral("Localhost");
        protocol = ServerProtocol::Local;
        return;
    }
    qsizetype split = -1;  // index of the separator; for "\\" paths counted after the "\\"
    QChar separator;
    if (p.startsWith(u"\\\\")) {
        const qsizetype next = p.indexOf(u'\\', 2);
        // Covers both a missing further backslash (-1) and an empty server name (2).
        if (next <= 2)
            return;
        server = p.mid(2, next - 2);
        protocol = ServerProtocol::NamedPipe;
        // For \\SRV\data the next backslash is at 5, so the server is SRV and the split is 3, as
        // strip_companion counts it.
        split = next - 2;
        separator = u'\\';
    } else {
        const qsizetype at = p.indexOf(u'@');
        const qsizetype colon = p.indexOf(u':');
        // A server name holds no ":" or path separator, so an "@" after them belongs to
        // the file name.
        const bool at_form = at >= 0 && (colon < 0 || at < colon) && p.left(at).indexOf(u'\\') < 0 &&
                             p.left(at).indexOf(u'/') < 0;
        if (at_form) {
            if (at == 0)
                return;
            server = p.left(at);
            protocol = ServerProtocol::Spx;
            split = at;
            separator = u'@';
        } else if (colon > 0) {
            server = p.left(colon);
            protocol = ServerProtocol::Tcp;
            split = colon;
            separator = u':';
        } else {
            return;
        }
    }
    strip_companion(first_companion, separator, split);
    strip_companion(second_companion, separator, split);
}

void split_database_path(QString& server, ServerProtocol& protocol, const QString& path, int local) {
    QString a, b;
    split_database_path(server, protocol, path, a, b, local);
}

// For \\srv\share\dir\f the rest is first \share\dir\f. A Windows server drops the share and sees
// \dir\f; a Linux server keeps it and sees /share/dir/f.
void path_on_server(QString& path) {
    if (path.startsWith(u"\\\\")) {
        const qsizetype share = path.indexOf(u'\\', 2);
        QString rest = share < 0 ? QString() : path.mid(share);  // "\share\folder\file"
        if (!current_company().linux && !rest.isEmpty()) {
            const qsizetype after_share = rest.indexOf(u'\\', 1);
            rest = after_share < 0 ? QString() : rest.mid(after_share);
        }
        path = rest;
    } else {
        path = without_drive(path);
    }
    path = to_server_path(path);
}

QString map_drive_path(const QString& path) {
    const auto& company = current_company();
    if (path.size() <= 3 || company.exe_dir.size() <= 3 || company.direktorij.size() <= 3)
        return path;
    const QString program = to_server_path(without_drive(company.exe_dir).toUpper());
    // The last occurrence is taken, compared in upper case and without a drive, because the server
    // part may precede it.
    const qsizetype at = program.isEmpty() ? -1 : path.toUpper().lastIndexOf(program);
    if (at < 0)
        return path;
    QString prefix = path.left(at + 1);
    // A colon at index 1 ends a drive letter, so only a later one is taken as the end of a server
    // part.
    const qsizetype colon = prefix.indexOf(u':');
    if (colon > 1)
        prefix = prefix.mid(colon + 1);  // the server part "host:" or "host/3050:"
    if (!(prefix.size() >= 2 && prefix.at(1) == u':'))
        prefix.clear();
    QString data = company.direktorij;
    if (prefix.size() >= 4 && data.toUpper().contains(prefix.toUpper()))
        data = data.mid(prefix.size() - 1);
    else
        data = without_drive(data);
    // Whatever followed the program folder in path is dropped.
    return path.left(at) + to_server_path(data);
}

void resolve_mapped_prefix(QString& file_name, QString& server_prefix) {
    if (!server_prefix.isEmpty())
        return;
    const auto& company = current_company();
    server_prefix = company.map;
    if (!company.DBPath.isEmpty()) {
        // The folder must be taken before the next line reduces file_name to its bare name. A set
        // DBPath overrides the map assigned above.
        server_prefix = database_folder(-1, extract_file_path_srv(file_name));
        file_name = extract_file_name_srv(file_name);
    }
}

QString compose_mapped_path(const QString& file_name, const QString& server_prefix) {
    QString file = file_name;
    QString prefix = server_prefix;
    resolve_mapped_prefix(file, prefix);
    return join_mapped_path(file, prefix);
}

QString join_mapped_path(const QString& file_name, const QString& server_prefix) {
    // Both parts use backslashes while they are compared, so a different slash style does not hide
    // a repeated prefix; Linux slashes are restored at the end.
    QString file = to_backslashes(file_name).trimmed();
    const QString prefix = to_backslashes(server_prefix).trimmed();
    if (!prefix.isEmpty()) {
        // With prefix SRV:C: the file C:\data\a.gdb loses its drive here, and SRV:C:\data\a.gdb
        // loses the prefix below; both end as SRV:C:\data\a.gdb.
        if (file.size() >= 2 && file.at(1) == u':')
            file = file.mid(2);
        if (file.startsWith(prefix, Qt::CaseInsensitive))
            file = file.mid(prefix.size());
    }
    const QString result = prefix + file;
    return current_company().linux ? to_slashes(result) : result;
}

}  // namespace zeter
