/*
 * Opens a folder by walking its absolute path from / one part at a time, so that each check and
 * the open after it work under the same parent descriptor. Four values move together along the
 * walk: fd, its status st, its path shown and the problem found so far. Each entry is judged
 * against st of its parent and takes the parent's place once it is open. The first problem ends
 * the walk and reaches the caller as text.
 */
#include "core/system/trusted_folders.h"

#include "core/system/journal_owner.h"
#include "core/system/system_error_text.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zeter {

namespace {

bool ours_or_roots(uid_t uid) { return uid == ::geteuid() || uid == 0; }

// Why the folder itself may not be trusted: another owner could write it.
QString folder_owner_problem(const struct stat& st, const QString& shown) {
    if (ours_or_roots(st.st_uid)) return {};
    return QStringLiteral("mapa %1 je od uporabnika %2").arg(shown, user_name_of(st.st_uid));
}

QString joined(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

}  // namespace

QString untrusted_entry_problem(const struct stat& folder, const struct stat& entry, const QString& shown) {
    if (S_ISLNK(entry.st_mode)) return QStringLiteral("%1 je povezava").arg(shown);
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
    // A sticky folder: only an entry's owner (and root) may rename or remove it.
    if ((folder.st_mode & S_ISVTX) != 0 && ours_or_roots(entry.st_uid)) return {};
    return QStringLiteral("v mapo, kjer je %1, lahko pišejo tudi drugi uporabniki (način %2)")
        .arg(shown, mode_text(folder.st_mode));
}

int open_trusted_folder(const QString& path, bool make, QString* why) {
    const auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return -1;
    };
    if (!path.startsWith(u'/')) return fail(QStringLiteral("%1 ni absolutna pot").arg(path));
    // Doubled and trailing slashes vanish: "/srv//a/" gives srv and a. For "/" the list is empty
    // and only / itself is judged.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    // A zero character would end the name early in the C calls, and another entry than the one
    // shown would be checked.
    for (const QString& p : parts)
        if (p == QLatin1String(".") || p == QLatin1String("..") || p.contains(QChar(0)))
            return fail(QStringLiteral("pot %1 ima del \"%2\"").arg(path, p));
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        // Saved first, since close may change errno.
        const int code = errno;
        if (fd >= 0) ::close(fd);
        return fail(QStringLiteral("mape / ni mogoče odpreti: %1").arg(system_error_text(code)));
    }
    QString shown = QStringLiteral("/");
    QString problem = folder_owner_problem(st, shown);
    for (const QString& part : parts) {
        if (!problem.isEmpty()) break;
        const QByteArray name = QFile::encodeName(part);
        const QString next_shown = joined(shown, part);
        struct stat es {};
        bool made = false;
        if (::fstatat(fd, name.constData(), &es, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT && make) {
            made = ::mkdirat(fd, name.constData(), 0755) == 0;
            // EEXIST means the entry appeared between the two calls; made stays false and it is
            // judged below like one that was found.
            if (!made && errno != EEXIST) {
                problem = QStringLiteral("mape %1 ni mogoče narediti: %2").arg(next_shown, system_error_text(errno));
                break;
            }
        }
        if (::fstatat(fd, name.constData(), &es, AT_SYMLINK_NOFOLLOW) != 0) {
            problem = QStringLiteral("mape %1 ni: %2").arg(next_shown, system_error_text(errno));
            break;
        }
        problem = untrusted_entry_problem(st, es, next_shown);
        if (problem.isEmpty() && !S_ISDIR(es.st_mode)) problem = QStringLiteral("%1 ni mapa").arg(next_shown);
        if (!problem.isEmpty()) break;
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat ns {};
        // Device and inode must match the entry judged above; a folder swapped in between the
        // check and the open is refused as "zamenjana".
        if (next < 0 || ::fstat(next, &ns) != 0 || ns.st_ino != es.st_ino || ns.st_dev != es.st_dev) {
            problem = QStringLiteral("mape %1 ni mogoče odpreti: %2")
                          .arg(next_shown, next < 0 ? system_error_text(errno) : QStringLiteral("zamenjana"));
            if (next >= 0) ::close(next);
            break;
        }
        ::close(fd);
        fd = next;
        st = ns;
        shown = next_shown;
        // The umask reduces the mode given to mkdirat, say 0755 to 0700 under 077, so it is set
        // again on the open folder. st is then read anew, because the next part is judged by it.
        if (made && ns.st_uid == ::geteuid()) {
            ::fchmod(fd, 0755);
            ::fstat(fd, &st);
        }
        problem = folder_owner_problem(st, shown);
    }
    // The sticky exception covers entries on the way, not the last folder: with /tmp at mode 1777,
    // /tmp/a may pass while /tmp itself is refused.
    if (problem.isEmpty() && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        problem =
            QStringLiteral("v mapo %1 lahko pišejo tudi drugi uporabniki (način %2)").arg(shown, mode_text(st.st_mode));
    if (!problem.isEmpty()) {
        ::close(fd);
        return fail(problem);
    }
    // The caller owns the descriptor and has to close it.
    return fd;
}

}  // namespace zeter
