/*
 * Decides by owner, mode and place whether a journal may be acted on, and words the reason when it
 * may not. The checks on a status use only what the caller has already read, together with the
 * effective user of the process. The check on a path compares text first and then walks the
 * folders on disk, each opened from the descriptor of the one above.
 */
#include "core/system/journal_owner.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace zeter {

namespace {

QString owner_and_mode(const struct stat& st) {
    return QStringLiteral("lastnik %1, način %2").arg(user_name_of(st.st_uid), mode_text(st.st_mode));
}

// The parts of a path below folder; nullopt when it is not under it or has a part that
// leads elsewhere.
std::optional<QStringList> parts_below(const QString& path, QString folder) {
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    // The slash added to folder keeps "/data" from matching "/database/x".
    if (!folder.startsWith(u'/') || !path.startsWith(folder + u'/')) return std::nullopt;
    // Below "/data", the path "/data/a/b.txt" gives "a" and "b.txt". A doubled or trailing slash
    // gives an empty part, which is refused.
    const QStringList parts = path.mid(folder.size() + 1).split(u'/');
    for (const QString& p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..") || p.contains(QChar(0)))
            return std::nullopt;
    return parts;
}

// Every folder of parts but the last opened in turn without following a link.
bool walk_without_link(const QString& folder, const QStringList& parts) {
    // O_PATH needs no read permission on the folder. This first open may follow a link: folder
    // itself is taken as given, and only the parts below it must be free of links.
    int fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int next =
            ::openat(fd, QFile::encodeName(parts[i]).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Kept before close, which may overwrite errno.
        const int code = errno;
        ::close(fd);
        if (next < 0) return code == ENOENT;
        fd = next;
    }
    ::close(fd);
    return true;
}

}  // namespace

bool path_under(const QString& path, const QStringList& folders) {
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        const std::optional<QStringList> parts = parts_below(path, folder);
        if (parts && walk_without_link(folder, *parts)) return true;
    }
    return false;
}

// The width of four keeps leading zeros: mode 040 reads "0040".
QString mode_text(mode_t mode) { return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0')); }

QString user_name_of(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// Stricter than folder_entries_safe: neither root as owner nor the sticky bit is enough, so 1777
// fails even for a folder of this user's.
bool folder_private(const struct stat& st) {
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString journal_owner_problem(const QString& path, const struct stat& st, bool content_shared) {
    const QString me = user_name_of(::geteuid());
    // Links must be caught before the test for a regular file, which would return the empty text
    // for them and so report no problem.
    if (S_ISLNK(st.st_mode))
        return QStringLiteral(
                   "Dnevnik %1 je simbolna povezava (%2), ne datoteka, zato ga program ne uporabi in ne "
                   "spremeni ničesar. Povezavo pobrišite.")
            .arg(path, owner_and_mode(st));
    if (!S_ISREG(st.st_mode)) return {};  // no journal at all: its reader tells it so
    if (st.st_uid != ::geteuid())
        return QStringLiteral(
                   "Dnevnik %1 je od uporabnika %2 (%3), ta program pa teče kot %4, zato ga ne uporabi in ne "
                   "spremeni ničesar. Prekinjeni postopek dokonča naslednji zagon programa kot uporabnik %2.")
            .arg(path, user_name_of(st.st_uid), owner_and_mode(st), me);
    // content_shared lifts only this test on the write bits; the owner must still be this user.
    if (!content_shared && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral(
                   "Dnevnik %1 (%2) lahko pišejo tudi drugi uporabniki, zato ga program ne uporabi in ne "
                   "spremeni ničesar. Če je dnevnik res od vašega prekinjenega postopka, mu odvzemite pravico "
                   "pisanja za skupino in druge (chmod go-w); naslednji zagon ga bo dokončal.")
            .arg(path, owner_and_mode(st));
    return {};
}

QString unsealed_journal_problem(const QString& path, const QString& folder) {
    return QStringLiteral(
               "Dnevnik %1 je v obliki prejšnje različice programa (brez preverljivega zaključka), mapo %2 pa "
               "lahko pišejo tudi drugi uporabniki, zato ga program ne uporabi in ne spremeni ničesar. "
               "Preverite datoteke, ki jih dnevnik navaja, in ga pobrišite.")
        .arg(path, folder);
}

}  // namespace zeter
