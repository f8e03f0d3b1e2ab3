#include "admin/map_setting.h"

#include "admin/program_globals.h"
#include "core/paths/server_paths.h"
#include "core/state/company_state.h"

namespace zeter {

namespace {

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
    return !(path.size() > 1 && !path.startsWith(u'/'));
}

bool ends_in_separator(const QString& text) { return text.endsWith(u'\\') || text.endsWith(u'/'); }

}  // namespace

QString map_error_caption() { return QStringLiteral("Napaka v MAP nastavitvi"); }

MapCheck apply_map_setting(QString& map, const QString& ip, const QString& linux_dir, bool data_on_local_disk) {
    TPodatkiPodjetja& cc = current_company();
    cc.driver = u'I';
    cc.ip_povezava = !ip.trimmed().isEmpty();
    const QString text = cc.ip_povezava ? ip.trimmed() : map.trimmed();
    cc.map = text;
    MapCheck result;
    if (!text.isEmpty()) {
        QString rest;
        if (cc.ip_povezava) {
            rest = text.mid(text.indexOf(u':') + 1).trimmed();
            if (!rest.contains(u':') && !apply_linux_rule(rest, linux_dir)) return error();
            if (ends_in_separator(rest)) return error();
        } else {
            if (text.contains(u'@')) {
                rest = text;
            } else if (text.startsWith(QLatin1String("\\\\"))) {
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
            if (!cc.linux && !data_on_local_disk && rest.size() > 3 && cc.exe_dir.toUpper().contains(rest.toUpper()))
                return error(QStringLiteral("Napaka v MAP nastavitvi. Map-Direktorij (") + rest +
                             QStringLiteral(")\r\nne sme biti vsebovan v Exe-Direktoriju (") + cc.exe_dir +
                             QStringLiteral(")."));
        }
    }
    map = cc.map.trimmed();
    return result;
}

}  // namespace zeter
