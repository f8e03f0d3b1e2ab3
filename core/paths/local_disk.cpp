/*
 * Decides whether the program and its data lie on a disk of this computer. The file system type
 * from statfs is the base of every answer: is_on_fixed_disk finds it for a local path, and the two
 * checks on top first take a "SERVER:path" setting apart, compare the server with this computer
 * and then test the path. The settings come from current_company, where DBPath selects the check
 * that applies: data_on_local_disk looks further only without it, check_local_installation only
 * with it.
 */
#include "core/paths/local_disk.h"

#include "core/paths/server_names.h"
#include "core/state/company_state.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <sys/vfs.h>

namespace zeter {

namespace {

// "SERVER:rest" -> index of ":" when it stands after the second character; else -1.
qsizetype server_colon(const QString& s) {
    // "C:\data" has its colon at 1, a drive letter, and gives -1; "SRV:/data" gives 3.
    const qsizetype c = s.indexOf(u':');
    return c >= 2 ? c : -1;
}

}  // namespace

bool file_system_is_fixed_disk(long f_type) {
    // Some of these numbers have the top bit set and can arrive as negative values; the mask keeps
    // the low 32 bits so that they match the cases.
    switch (static_cast<unsigned long>(f_type) & 0xFFFFFFFFul) {
    case 0x6969ul:        // NFS
    case 0x517Bul:        // SMB
    case 0xFF534D42ul:    // CIFS
    case 0xFE534D42ul:    // SMB2
    case 0x73757245ul:    // Coda
    case 0x5346414Ful:    // AFS
    case 0x6B414653ul:    // kAFS
    case 0x00C36400ul:    // Ceph
    case 0x01021997ul:    // 9p
    case 0x65735546ul:    // FUSE (sshfs, network mounts of the desktop)
    case 0x013111A8ul:    // IBRIX
    case 0x47504653ul:    // GPFS
    case 0x0BD00BD0ul:    // Lustre
    case 0x9660ul:        // ISO 9660 (optical)
    case 0x15013346ul:    // UDF (optical)
        return false;
    // A type not listed counts as a fixed disk, so a further network file system must be added
    // above.
    default:
        return true;
    }
}

bool is_on_fixed_disk(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(u'\\')) return false;
    QFileInfo info(QDir::cleanPath(path));
    // A path that does not exist yet is judged by its nearest existing parent: /data/new/x by
    // /data when only that exists. The root is its own parent, which ends the climb.
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath()) return false;
        info = QFileInfo(parent);
    }
    struct statfs st {};
    if (::statfs(QFile::encodeName(info.absoluteFilePath()).constData(), &st) != 0) return false;
    return file_system_is_fixed_disk(static_cast<long>(st.f_type));
}

QString computer_name() {
    // Only the part before the first dot counts: "pc1.office" gives "pc1".
    const QString host = QSysInfo::machineHostName().section(u'.', 0, 0).left(255).trimmed();
    return host.isEmpty() ? station_name() : host;
}

bool data_on_local_disk(const QString& path) {
    const TPodatkiPodjetja& c = current_company();
    if (!c.DBPath.isEmpty() || c.map.isEmpty()) return true;
    if (!is_on_fixed_disk(path)) return false;
    // Without a server name the map is a path on this computer and is tested directly.
    if (server_colon(c.map) < 0) return is_on_fixed_disk(c.map);
    const QString server_form = unc_to_server_path(c.map);
    const qsizetype colon = server_form.indexOf(u':');
    if (colon < 0) return false;
    if (server_form.left(colon).compare(computer_name(), Qt::CaseInsensitive) != 0) return false;
    return is_on_fixed_disk(server_form.mid(colon + 1));
}

bool check_local_installation(const QString& path, const QString& caption, bool show_messages) {
    const TPodatkiPodjetja& c = current_company();
    if (c.DBPath.isEmpty()) return true;
    if (!is_on_fixed_disk(path)) {
        if (show_messages) show_warning(caption + QStringLiteral(": Zeter mora biti zagnan na lokalnem disku!"));
        return false;
    }
    if (server_colon(c.ServerPath) < 0) return true;
    const QString server_form = unc_to_server_path(c.ServerPath);
    const qsizetype colon = server_form.indexOf(u':');
    QString server = (colon < 0 ? server_form : server_form.left(colon)).toUpper();
    const QString rest = colon < 0 ? QString() : server_form.mid(colon + 1);
    const qsizetype slash = server.indexOf(u'/');
    // Cuts what follows a slash behind the server name: "PC1/3050" is compared as "PC1".
    if (slash >= 2) server = server.left(slash);
    if (server != u"LOCALHOST" && server != u"127.0.0.1" && server != computer_name().toUpper()) {
        if (show_messages) {
            QString text = caption + QStringLiteral(": Podatki morajo biti na lokalnem računalniku!");
            // A dot suggests an IP address or a full host name, which cannot equal the short
            // computer name, so the message adds a hint.
            if (server.indexOf(u'.') >= 1)
                text += QStringLiteral("\r\n\r\n(Pri DBPATH zamenjajte IP (") + server +
                        QStringLiteral(") z imenom lokalnega računalnika)");
            show_warning(text);
        }
        return false;
    }
    // An empty rest fails this test and leads to the last message.
    if (is_on_fixed_disk(rest)) return true;
    if (show_messages) show_warning(caption + QStringLiteral(": Podatki morajo biti na lokalnem disku računalnika!"));
    return false;
}

}  // namespace zeter
