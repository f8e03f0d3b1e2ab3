/*
 * Checks the MAP or IP text of the settings and writes what it implies into current_company. Both
 * public overloads end in one internal routine, which stores the trimmed text first, cuts off the
 * server name and tests what is left. For an IP or a plain server text, a remainder without a
 * colon goes through the Linux rule, which may also replace the program's folder. Fields are
 * written while the checks run, so after an error current_company already holds the new values,
 * while the caller's map keeps its old text.
 */
#include "admin/map_setting.h"

#include "admin/program_globals.h"
#include "core/paths/local_disk.h"
#include "core/paths/server_names.h"
#include "core/paths/server_paths.h"
#include "core/state/company_state.h"

#include <optional>

namespace zeter {

namespace {

// Quotes the map held in current_company, so the text under test must be stored there before this
// is called.
QString map_error_text(const QString& first) {
    QStringList lines;
    if (!first.isEmpty()) lines << first << QString();
    lines << QStringLiteral("Napaka v MAP nastavitvi (") + current_company().map + QStringLiteral(").")
          << QStringLiteral("MAP mora biti (primeri pravilne MAP nastavitve):")
          << QStringLiteral("- za Window strežnik-protokol TCP-IP: server:c:\\podatki\\merko")
          << QStringLiteral("- za Window strežnik-TCP-IP in Vrata: server/3052:c:\\podatki\\merko")
          << QStringLiteral("- za Window strežnik-protokol NETBUI: \\\\server\\c:\\podatki\\merko")
          << QStringLiteral("- za Novell strežnik-protokol TCP-IP: server@vol1:sys\\podatki\\merko")
          << QStringLiteral("- za Linux strežnik-protokol TCP-IP: server:/home/merko")
          << QStringLiteral("POZOR! Zadnji znak v MAP ne sme biti biti \"\\\" ali \"/\"!")
          << QStringLiteral("POZOR! Map-Dir ne sme biti vsebovan v Exe-Dir!");
    return lines.join(QStringLiteral("\r\n"));
}

MapCheck error(const QString& first = {}) { return {false, map_error_text(first)}; }

// A path without a drive letter: a Linux server's. False when it still counts as having
// no ":" (a relative path), which is an error.
bool apply_linux_rule(QString& path, const QString& linux_dir) {
    TPodatkiPodjetja& cc = current_company();
    cc.linux = true;
    path = to_slashes(path);
    cc.map = to_slashes(cc.map);
    if (!linux_dir.isEmpty()) {
        QString folder = to_backslashes(linux_dir);
        if (!folder.endsWith(u'\\')) folder += u'\\';
        if (cc.exe_dir.contains(u':') && folder.contains(u':')) folder = cc.exe_dir.left(2) + folder.mid(2);
        cc.exe_dir = folder;
        installation_folder() = folder;
    }
    // /home/merko passes and home/merko fails; an empty or one-character path passes too.
    return !(path.size() > 1 && !path.startsWith(u'/'));
}

bool ends_in_separator(const QString& text) { return text.endsWith(u'\\') || text.endsWith(u'/'); }

}  // namespace

QString map_error_caption() { return QStringLiteral("Napaka v MAP nastavitvi"); }

namespace {

MapCheck apply_map(QString& map, const QString& ip, const QString& linux_dir, std::optional<bool> local_disk) {
    TPodatkiPodjetja& cc = current_company();
    cc.driver = u'I';
    cc.ip_povezava = !ip.trimmed().isEmpty();
    const QString text = cc.ip_povezava ? ip.trimmed() : map.trimmed();
    cc.map = text;
    MapCheck result;
    if (!text.isEmpty()) {
        QString rest;
        if (cc.ip_povezava) {
            // Without a colon indexOf gives -1, so rest is the whole text: a bare "server" reaches
            // the Linux rule and is refused there.
            rest = text.mid(text.indexOf(u':') + 1).trimmed();
            if (!rest.contains(u':') && !apply_linux_rule(rest, linux_dir)) return error();
            if (ends_in_separator(rest)) return error();
        } else {
            if (text.contains(u'@')) {
                rest = text;
            } else if (text.startsWith(QLatin1String("\\\\"))) {
                // \\server\c:\podatki\merko leaves c:\podatki\merko. A UNC text with no colon
                // behind the server name is an error; the Linux rule is not tried for it.
                const QString after = text.mid(2);
                const qsizetype slash = after.indexOf(u'\\');
                rest = slash < 0 ? QString() : after.mid(slash + 1);
                if (!rest.contains(u':')) return error();
            } else {
                const qsizetype colon = text.indexOf(u':');
                if (colon < 0) return error();
                rest = text.mid(colon + 1);
                if (!rest.contains(u':') && !apply_linux_rule(rest, linux_dir)) return error();
            }
            if (ends_in_separator(rest)) return error();
            const bool on_local_disk = local_disk ? *local_disk : data_on_local_disk(installation_folder());
            // A substring test that ignores case: rest c:\merko is refused when exe_dir is
            // C:\Merko\prog\. A rest of up to three characters, such as c:, is exempt, since a
            // bare drive would match every folder on it.
            if (!cc.linux && !on_local_disk && rest.size() > 3 && cc.exe_dir.toUpper().contains(rest.toUpper()))
                return error(QStringLiteral("Napaka v MAP nastavitvi. Map-Direktorij (") + rest +
                             QStringLiteral(")\r\nne sme biti vsebovan v Exe-Direktoriju (") + cc.exe_dir +
                             QStringLiteral(")."));
        }
    }
    // Taken from cc.map and not from text, because the Linux rule may have changed its separators.
    map = cc.map.trimmed();
    return result;
}

}  // namespace

MapCheck apply_map_setting(QString& map, const QString& ip, const QString& linux_dir, bool data_on_local_disk) {
    return apply_map(map, ip, linux_dir, data_on_local_disk);
}

MapCheck apply_map_setting(QString& map, const QString& ip, const QString& linux_dir) {
    return apply_map(map, ip, linux_dir, std::nullopt);
}

QString shorten_local_map(const QString& map, const QString& data_folder) {
    // No colon, or one at index 1 as in C:\merko, means there is no server name to keep.
    if (map.indexOf(u':') <= 1) return map;
    // Judged with this map, not the one of a previous run.
    TPodatkiPodjetja& cc = current_company();
    const QString previous = cc.map;
    cc.map = map.trimmed();
    const bool local = data_on_local_disk(data_folder);
    cc.map = previous;
    if (!local) return map;
    const QString server_form = unc_to_server_path(map.trimmed());
    const qsizetype colon = server_form.indexOf(u':');
    if (colon < 0) return map;
    const QString path = server_form.mid(colon + 1);
    if (path.isEmpty() || !data_folder.toUpper().contains(path.toUpper())) return map;
    const bool drive = path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter();
    return server_form.left(colon + 1) + (drive ? path.left(2) : QString());
}

}  // namespace zeter
