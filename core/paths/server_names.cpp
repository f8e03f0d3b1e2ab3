/*
 * Converts data paths between their network and server forms and derives server names, ports and
 * data folders from them. The conversions are plain text edits; target_data_folder alone looks at
 * the disk, after it has reduced its inputs to one candidate folder. data_server_name relies on
 * the current company's map and this computer's name.
 */
#include "core/paths/server_names.h"

#include "core/paths/local_disk.h"
#include "core/paths/server_paths.h"
#include "core/state/company_state.h"
#include "core/text/number_text.h"

#include <QDir>
#include <QFileInfo>

namespace zeter {

namespace {

// The drive of a Windows path ("C:", "\\server\share"); empty for a path of this system.
QString file_drive(const QString& path) {
    if (path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter()) return path.left(2);
    if (path.startsWith(QLatin1String("\\\\"))) {
        const qsizetype share = path.indexOf(u'\\', 2);
        // A server without a share, or a share without a further folder, is returned whole.
        if (share < 0) return path;
        const qsizetype end = path.indexOf(u'\\', share + 1);
        return end < 0 ? path : path.left(end);
    }
    return {};
}

}  // namespace

bool is_company_folder_name(const QString& text) {
    // The five letters leave three or four digits: MERKO001 passes, MERKO000 fails the test for at
    // least 1.
    if (text.size() != 8 && text.size() != 9) return false;
    if (!text.startsWith(QLatin1String("MERKO"))) return false;
    const QStringView rest = QStringView(text).mid(5);
    return is_all_digits(rest) && rest.toInt() >= 1;
}

QString unc_to_server_path(const QString& path) {
    const qsizetype at = path.indexOf(QLatin1String("\\\\"));
    if (at < 0) return path;
    QString r = path;
    r.remove(at, 2);
    // With the leading pair gone, the first backslash left is the one that ended the server name.
    const qsizetype b = r.indexOf(u'\\');
    if (b >= 0) r[b] = u':';
    return r;
}

QString server_path_to_unc(const QString& path) {
    if (path.contains(QLatin1String("\\\\"))) return path;
    QString r = path;
    const qsizetype colon = r.indexOf(u':');
    const qsizetype slash = r.indexOf(u'/');
    // Cuts from the "/" up to but not including the ":". In SERVER/3055:D\Data that is five
    // characters from index 6, leaving SERVER:D\Data. The colon has then moved, so it is searched
    // for again below.
    if (slash >= 0 && colon >= 0 && slash < colon) r.remove(slash, colon - slash);
    const qsizetype c = r.indexOf(u':');
    if (c >= 0) r[c] = u'\\';
    return QStringLiteral("\\\\") + r;
}

QString data_server_name() {
    const QString text = unc_to_server_path(current_company().map);
    const QString me = computer_name();
    // An empty computer name would be contained in any map, hence the first test. The comparison
    // ignores case and accepts the name anywhere in the text.
    if (!me.isEmpty() && text.toUpper().contains(me.toUpper())) {
        const qsizetype colon = text.indexOf(u':');
        return (colon < 0 ? text : text.left(colon)).trimmed();
    }
    return me.trimmed();
}

QString set_port_in_map(const QString& map, const QString& port, bool replace) {
    QString r = map.trimmed();
    const QString p = port.trimmed();
    if (p.isEmpty()) return r;
    const qsizetype colon = r.indexOf(u':');
    if (colon < 0) return r;
    // A port is the number after the last "/" of the server part: host/3050:path.
    const qsizetype slash = r.lastIndexOf(u'/', colon);
    // In host/3050:path the slash is at 4 and the colon at 9, so the four characters between are
    // tested as a port. If they are not digits, the new port is inserted before the colon instead.
    if (slash > 0 && is_all_digits(QStringView(r).mid(slash + 1, colon - slash - 1))) {
        if (replace) r.replace(slash + 1, colon - slash - 1, p);
        return r;
    }
    r.insert(colon, u'/' + p);
    return r;
}

QString target_data_folder(const QString& installation_folder, const QString& file_name, const QString& map,
                           bool create, const QString& share_db_path, const QString& db_path) {
    if (db_path.isEmpty()) return {};
    QString folder;
    const QString upper_map = map.toUpper();
    // An empty map would be found at index 0 of any path, so it is treated as not found.
    const qsizetype at = upper_map.isEmpty() ? -1 : db_path.toUpper().indexOf(upper_map);
    if (at >= 0)
        folder = file_drive(installation_folder) + db_path.mid(at + map.size());
    else
        folder = share_db_path.isEmpty() ? server_path_to_unc(db_path) : share_db_path;
    if (folder.isEmpty()) return {};
    folder = to_slashes(folder);
    // A network or Windows path is no folder of this system: never create it relative to
    // the working folder.
    if (!QDir::isAbsolutePath(folder) || folder.startsWith(QLatin1String("//"))) return {};
    if (!folder.endsWith(u'/')) folder.append(u'/');
    // mkpath also succeeds when the folder already exists, so repeated calls give the same result.
    if (create) return QDir().mkpath(folder) ? folder : QString();
    return QFileInfo(folder + file_name).exists() ? folder : QString();
}

}  // namespace zeter
