// A member of a shared data folder's group moves a name the moment another user's run acts
// on it: a leftover folder (an unpacked backup's, an extraction's) turned into a link at the
// run's first removal, the lock folder renamed after it was checked, a given lock folder
// under a folder the group may write. The other user's run (root's, or another member's)
// deletes, follows or hands over nothing the member could not touch itself: the whole tree is
// compared, names, modes, owners and bytes.
#include "backup/auto_archive/archive_rotation.h"
#include "backup/restore_unit.h"
#include "core/db/engine_lock_folder.h"
#include "core/files/unzip_files.h"
#include "core/system/sealed_journal.h"
#include "testsupport/shared_folder_users.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zeter {
namespace {

using test::kMemberA;
using test::kMemberB;
using test::kSharedGroup;
using namespace std::chrono_literals;

constexpr int kFiles = 1500;

QByteArray moves_native(const QString& path) { return QFile::encodeName(path); }

bool own_as(const QString& path, uid_t uid, mode_t mode) {
    return ::lchown(moves_native(path).constData(), uid, uid == 0 ? 0 : kSharedGroup) == 0 &&
           (mode == 0 || ::chmod(moves_native(path).constData(), mode) == 0);
}

bool put_as(const QString& path, const QByteArray& bytes, uid_t uid, mode_t mode) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && (f.close(), own_as(path, uid, mode));
}

// A folder of files named f0000..., and "tajno", all the owner's.
bool fill_as(const QString& folder, uid_t uid, mode_t mode, const QByteArray& bytes) {
    bool ok = QDir().mkpath(folder) && own_as(folder, uid, mode);
    for (int i = 0; ok && i < kFiles; ++i)
        ok = put_as(folder + QStringLiteral("/f%1").arg(i, 4, 10, QLatin1Char('0')), bytes, uid, 0600);
    return ok && put_as(folder + "/tajno", bytes + " tajno", uid, 0600);
}

class SharedFolderMoves : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "other system users need root";
        ASSERT_TRUE(top_.isValid());
        root_ = top_.path();
        ASSERT_EQ(::chmod(moves_native(root_).constData(), 0755), 0);
        data_ = root_ + "/podatki";
        company_ = data_ + "/1";
        ASSERT_TRUE(QDir().mkpath(company_));
        for (const QString& f : {data_, company_})
            ASSERT_TRUE(own_as(f, 0, 02770) && ::chown(moves_native(f).constData(), 0, kSharedGroup) == 0);
    }
    QTemporaryDir top_{"/tmp/zeter-premiki-XXXXXX"};
    QString root_, data_, company_;
};

struct LeftoverCase {
    const char* name;
    uid_t runs_as;
    uid_t leftover_owner;
    const char* prefix;
    bool unpacked;  // the restore's unpacked backups, else an extraction's
};

// The leftover folder turned into a link to the running user's private folder at its first
// removal: the private folder stays whole, a leftover of another user's is not touched.
TEST_F(SharedFolderMoves, ALeftoverTurnedIntoALinkAtTheFirstRemovalTakesNothingElse) {
    const LeftoverCase cases[] = {
        {"root's run, a member's unpacked backups", 0, kMemberB, "zeter-restavriranje-", true},
        {"root's run, a member's extraction", 0, kMemberB, ".unzip-", false},
        {"root's run, its own extraction", 0, 0, ".unzip-", false},
        {"a member's run, its own unpacked backups", kMemberA, kMemberA, "zeter-restavriranje-", true},
        {"a member's run, its own extraction", kMemberA, kMemberA, ".unzip-", false},
        {"a member's run, another member's unpacked backups", kMemberA, kMemberB, "zeter-restavriranje-", true},
    };
    for (const LeftoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString secret = root_ + "/zasebno-" + QString::number(c.runs_as);
        ASSERT_TRUE(fill_as(secret, c.runs_as, 0700, "zasebno"));
        const QString leftover = company_ + "/" + c.prefix + "k1ll3d";
        const QString moved = leftover + "-premaknjena";
        // A member's own is open to the group, as a member makes it to lure another's run.
        ASSERT_TRUE(fill_as(leftover, c.leftover_owner, c.leftover_owner == c.runs_as ? 0700 : 02770, "odvec"));
        const QStringList secret_before = test::tree_of(secret);
        const QStringList company_before = test::tree_of(company_);

        test::FolderWatch watch(leftover, IN_DELETE);
        ASSERT_TRUE(watch.valid());
        std::atomic<bool> ended{false};
        std::atomic<bool> moved_it{false};
        // The member's move: what a member of the group may do in the company folder.
        std::thread member([&] {
            if (!watch.wait(120s) || ended) return;
            moved_it = ::rename(moves_native(leftover).constData(), moves_native(moved).constData()) == 0 &&
                       ::symlink(moves_native(secret).constData(), moves_native(leftover).constData()) == 0 &&
                       own_as(leftover, kMemberB, 0);
        });
        const int code = test::run_as(c.runs_as, [&] {
            return static_cast<int>(c.unpacked ? remove_unpacked_backups(company_).size()
                                               : static_cast<qsizetype>(remove_unzip_leftovers(company_)));
        });
        ended = true;
        watch.stop();  // when the run removed nothing
        member.join();
        EXPECT_EQ(code, 0) << "nothing of it counts as removed";
        EXPECT_EQ(test::tree_of(secret), secret_before);
        if (c.leftover_owner != c.runs_as) {
            EXPECT_FALSE(moved_it) << "another user's leftover is not touched";
            EXPECT_EQ(test::tree_of(company_), company_before);
        } else {
            ASSERT_TRUE(moved_it);
            // Of the company folder only the leftover's own files went, the link stays.
            EXPECT_EQ(test::tree_of(moved), QStringList());
            EXPECT_EQ(QFile::symLinkTarget(leftover), secret);
        }
        for (const QString& p : {leftover, moved, secret}) {
            QFile::remove(p);
            QDir(p).removeRecursively();
        }
    }
}

// The company folder turned into a link to the running member's private folder, holding
// files of the same names, just before the rotation's first removal (the set's last rename
// is made, the new daily archive is opened to be synced): the run renames and removes only
// in the folder it opened, the private folder stays whole.
TEST_F(SharedFolderMoves, ACompanyFolderTurnedIntoALinkDuringTheRotationTakesNothingElse) {
    const QDateTime now(QDate(2026, 3, 16), QTime(2, 0));  // a Monday
    const QString daily = daily_archive_name(1, now.date());
    const QDate daily_day = now.date().addDays(-7);
    const QString weekly = weekly_archive_name(1, daily_day);
    const QDate weekly_day(2026, 2, 9);
    const QString monthly = monthly_archive_name(1, weekly_day);
    const QString kept = "." + monthly + ".old";
    const QString pending = QFileInfo(pending_archive_path(company_, 1)).fileName();
    const QString journal = ".mq_01_rotation";
    const struct {
        QString name;
        QDate day;
    } archives[] = {{pending, now.date()}, {daily, daily_day}, {weekly, weekly_day}, {monthly, QDate(2025, 2, 3)}};
    for (const auto& a : archives) {
        ASSERT_TRUE(put_as(company_ + "/" + a.name, a.name.toUtf8(), kMemberA, 0660));
        ASSERT_TRUE(set_file_time(company_ + "/" + a.name, QDateTime(a.day, QTime(2, 0))));
    }
    const QString secret = root_ + "/zasebno";
    ASSERT_TRUE(QDir().mkpath(secret) && own_as(secret, kMemberA, 0700));
    for (const QString& name : {pending, daily, weekly, monthly, kept, journal})
        ASSERT_TRUE(put_as(secret + "/" + name, "zasebno", kMemberA, 0600));
    const QStringList secret_before = test::tree_of(secret);

    const QString moved = company_ + "-premaknjena";
    int turned = -1;
    QString error;
    int code = -1;
    {
        // The member's move: what a member of the group may do in the data folder.
        test::OpenGate gate(company_, daily, [&] {
            turned = test::run_as(kMemberB, [&] {
                return ::rename(moves_native(company_).constData(), moves_native(moved).constData()) == 0 &&
                               ::symlink(moves_native(secret).constData(), moves_native(company_).constData()) == 0
                           ? 0
                           : 1;
            });
        });
        ASSERT_TRUE(gate.valid());
        code = test::run_as(kMemberA, [&] { return publish_daily_archive(company_, 1, now, false) ? 0 : 1; });
        EXPECT_TRUE(gate.opened());
    }
    ASSERT_EQ(turned, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::tree_of(secret), secret_before);
    // The set rotated in the folder the run opened: nothing of the rotation is left there.
    QStringList names = QDir(moved).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    QStringList expected{daily, monthly, weekly};
    expected.sort();
    EXPECT_EQ(names, expected);
}

// The entries moved into (+name) and removed from (-name) one folder, in their order.
class EntryLog {
public:
    explicit EntryLog(const QString& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, moves_native(folder).constData(), IN_MOVED_TO | IN_DELETE);
    }
    ~EntryLog() {
        if (fd_ >= 0) ::close(fd_);
    }
    EntryLog(const EntryLog&) = delete;
    EntryLog& operator=(const EntryLog&) = delete;
    bool valid() const { return watch_ >= 0; }
    // What came so far, without waiting.
    QStringList entries() {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0) seen_ << ((e->mask & IN_DELETE) ? "-" : "+") + QFile::decodeName(e->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return seen_;
    }

private:
    int fd_;
    int watch_ = -1;
    QStringList seen_;
};

// The names of a company's rotation on a Monday: the monthly file goes aside, weekly to
// monthly, daily to weekly, then the pending archive becomes the daily one.
struct RotationNames {
    QDateTime now{QDate(2026, 3, 16), QTime(2, 0)};
    QString daily = daily_archive_name(1, now.date());
    QString weekly = weekly_archive_name(1, now.date().addDays(-7));
    QString monthly = monthly_archive_name(1, QDate(2026, 2, 9));
    QString kept = "." + monthly + ".old";
    QString pending = QFileInfo(pending_archive_path("/", 1)).fileName();
    QString journal = ".mq_01_rotation";
};

// Another member's company folder, the group's to write, with archives of its own and a
// temporary of member A's named as the rotation's.
QString other_company(const QString& data) {
    const QString other = data + "/2";
    bool ok = QDir().mkpath(other) && own_as(other, kMemberB, 02770);
    for (const QString& name : {QStringLiteral("mq_02_d2.zip"), QStringLiteral("mq_02_t1.zip")})
        ok = ok && put_as(other + "/" + name, "drugo podjetje", kMemberB, 0660);
    ok = ok && put_as(other + "/..mq_01_rotation.k1ll3d", "clan A", kMemberA, 0600);
    return ok ? other : QString();
}

// body run as member A while member B turns the company folder into a link to other the
// moment the run opens it; body's exit code, -1 when the move was not made then.
int run_with_company_turned(const QString& data, const QString& company, const QString& other,
                            const std::function<int()>& body) {
    int turned = -1;
    int code = -1;
    {
        // The member's move: what a member of the group may do in the data folder.
        test::OpenGate gate(data, QFileInfo(company).fileName(), [&] {
            turned = test::run_as(kMemberB, [&] {
                return ::rename(moves_native(company).constData(),
                                moves_native(company + "-premaknjena").constData()) == 0 &&
                               ::symlink(moves_native(other).constData(), moves_native(company).constData()) == 0
                           ? 0
                           : 1;
            });
        });
        if (!gate.valid()) return -1;
        code = test::run_as(kMemberA, body);
        if (!gate.opened()) return -1;
    }
    return turned == 0 ? code : -1;
}

// The company folder turned into a link to another company's folder the moment the rotation
// opens it: the journal is published in the folder the run opened before its first rename and
// removed from there after the last, and the other folder stays as it was.
TEST_F(SharedFolderMoves, ACompanyFolderTurnedIntoALinkBeforeTheJournalKeepsTheJournalInTheFolderOpened) {
    const RotationNames n;
    const struct {
        QString name;
        QDate day;
    } archives[] = {{n.pending, n.now.date()},
                    {n.daily, n.now.date().addDays(-7)},
                    {n.weekly, QDate(2026, 2, 9)},
                    {n.monthly, QDate(2025, 2, 3)}};
    for (const auto& a : archives) {
        ASSERT_TRUE(put_as(company_ + "/" + a.name, a.name.toUtf8(), kMemberA, 0660));
        ASSERT_TRUE(set_file_time(company_ + "/" + a.name, QDateTime(a.day, QTime(2, 0))));
    }
    const QString other = other_company(data_);
    ASSERT_FALSE(other.isEmpty());
    const QStringList other_before = test::tree_of(other);
    EntryLog log(company_);
    ASSERT_TRUE(log.valid());

    EXPECT_EQ(run_with_company_turned(data_, company_, other,
                                      [&] { return publish_daily_archive(company_, 1, n.now, false) ? 0 : 1; }),
              0);
    EXPECT_EQ(test::tree_of(other), other_before);
    const QStringList expected_log{"+" + n.journal, "+" + n.kept, "+" + n.monthly, "+" + n.weekly,
                                   "+" + n.daily,   "-" + n.kept, "-" + n.journal};
    EXPECT_EQ(log.entries(), expected_log);
    QStringList names = QDir(company_ + "-premaknjena").entryList(QDir::Files | QDir::Hidden);
    names.sort();
    QStringList expected{n.daily, n.monthly, n.weekly};
    expected.sort();
    EXPECT_EQ(names, expected);
}

// The same the moment the recovery of a rotation stopped after two of its renames opens the
// folder: it reads the journal of the folder it opened, puts the old set back there, removes
// the journal, the pending archive and its own temporaries there, and nothing of the other.
TEST_F(SharedFolderMoves, ACompanyFolderTurnedIntoALinkBeforeTheRecoveryReadsTheJournalOfTheFolderOpened) {
    const RotationNames n;
    // Where each archive of the old set stands now.
    const struct {
        QString was, is;
    } stopped[] = {{n.monthly, n.kept}, {n.weekly, n.monthly}, {n.daily, n.daily}, {n.pending, n.pending}};
    for (const auto& a : stopped) ASSERT_TRUE(put_as(company_ + "/" + a.is, a.was.toUtf8(), kMemberA, 0660));
    const QByteArray plan =
        (n.monthly + "\t" + n.kept + "\n" + n.weekly + "\t" + n.monthly + "\n" + n.daily + "\t" + n.weekly + "\n")
            .toUtf8();
    ASSERT_TRUE(put_as(company_ + "/" + n.journal, sealed_journal(plan), kMemberA, 0600));
    ASSERT_TRUE(put_as(company_ + "/." + n.journal + ".a1b2c3", "ostanek", kMemberA, 0600));
    const QString other = other_company(data_);
    ASSERT_FALSE(other.isEmpty());
    const QStringList other_before = test::tree_of(other);

    EXPECT_EQ(run_with_company_turned(data_, company_, other,
                                      [&] { return recover_interrupted_archive(company_, 1).isEmpty() ? 0 : 1; }),
              0);
    EXPECT_EQ(test::tree_of(other), other_before);
    const QString moved = company_ + "-premaknjena";
    QStringList names = QDir(moved).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    QStringList expected{n.daily, n.monthly, n.weekly};
    expected.sort();
    EXPECT_EQ(names, expected);
    for (const QString& name : expected) {
        QFile f(moved + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), name.toUtf8()) << "each archive back under its old name";
    }
}

// What a run as uid gives as the data folder's lock folder, with its own home; empty when none.
QString lock_folder_as(uid_t uid, const QString& data, const QString& home) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    test::run_as(uid, [&] {
        ::setenv("HOME", moves_native(home).constData(), 1);
        const QByteArray path = moves_native(db::data_lock_folder(data, nullptr));
        return ::write(pipe_fds[1], path.constData(), static_cast<size_t>(path.size())) == path.size() ? 0 : 1;
    });
    ::close(pipe_fds[1]);
    QByteArray got(4096, '\0');
    const ssize_t n = ::read(pipe_fds[0], got.data(), static_cast<size_t>(got.size()));
    ::close(pipe_fds[0]);
    return n > 0 ? QFile::decodeName(got.left(n)) : QString();
}

// The lock folder of a data folder the group may write, owned by root or by a member: once
// checked and handed on by its path, a member's rename and link at that path reach nothing,
// as the path leads only through folders nobody else may write.
TEST_F(SharedFolderMoves, TheLockFolderOfADataFolderTheGroupWritesCannotBeTurned) {
    for (const uid_t owner : {uid_t(0), kMemberA}) {
        SCOPED_TRACE(owner);
        ASSERT_TRUE(own_as(data_, owner, 02770) && ::chown(moves_native(data_).constData(), owner, kSharedGroup) == 0);
        const QString home = root_ + "/dom-" + QString::number(owner);
        ASSERT_TRUE(QDir().mkpath(home) && own_as(home, owner, 0700));
        const QString lock = lock_folder_as(owner, data_, home);
        ASSERT_FALSE(lock.isEmpty());
        struct stat checked {};
        ASSERT_EQ(::lstat(moves_native(lock).constData(), &checked), 0);
        const QStringList data_before = test::tree_of(data_);
        const QString members = root_ + "/clanova";
        ASSERT_TRUE(QDir().mkpath(members) && own_as(members, kMemberB, 0777));
        const int turned = test::run_as(kMemberB, [&] {
            return ::rename(moves_native(lock).constData(), moves_native(lock + ".b").constData()) == 0 &&
                           ::symlink(moves_native(members).constData(), moves_native(lock).constData()) == 0
                       ? 0
                       : 1;
        });
        EXPECT_EQ(turned, 1) << lock.toStdString();
        EXPECT_FALSE(lock.startsWith(data_ + "/")) << lock.toStdString();
        struct stat now {};
        ASSERT_EQ(::stat(moves_native(lock).constData(), &now), 0);
        EXPECT_EQ(now.st_ino, checked.st_ino);
        EXPECT_EQ(now.st_uid, owner);
        EXPECT_EQ(now.st_mode & 07777, 0700u);
        EXPECT_EQ(test::tree_of(data_), data_before);
        // The next run finds the same folder.
        EXPECT_EQ(lock_folder_as(owner, data_, home), lock);
        if (lock.startsWith("/run/")) QDir(lock).removeRecursively();
        QDir(members).removeRecursively();
        QFile::remove(data_ + "/.firebird-lock");
        QDir(data_ + "/.firebird-lock.b").removeRecursively();
        QDir(data_ + "/.firebird-lock").removeRecursively();
    }
}

// FIREBIRD_LOCK given from outside: refused when any folder on its way may be written by the
// group, used under a sticky folder for a folder of this user's or root's.
TEST_F(SharedFolderMoves, AGivenLockFolderUnderAFolderTheGroupWritesIsRefused) {
    const QString shared = root_ + "/skupna";
    const QString given = shared + "/zaklepi";
    ASSERT_TRUE(QDir().mkpath(given));
    ASSERT_TRUE(own_as(given, 0, 0700));
    ASSERT_TRUE(own_as(shared, 0, 02770) && ::chown(moves_native(shared).constData(), 0, kSharedGroup) == 0);
    const QString problem = db::given_lock_folder_problem(given);
    EXPECT_TRUE(problem.contains("lahko pišejo tudi drugi uporabniki")) << problem.toStdString();
    EXPECT_TRUE(problem.contains(shared)) << problem.toStdString();
    // The same below a folder whose group may write, a level up.
    const QString deeper = shared + "/notranja/zaklepi";
    ASSERT_TRUE(QDir().mkpath(deeper));
    ASSERT_TRUE(own_as(shared + "/notranja", 0, 0755) && own_as(deeper, 0, 0700));
    EXPECT_FALSE(db::given_lock_folder_problem(deeper).isEmpty());
    // Sticky, as /tmp: root's folder in it is used; a member's is not.
    ASSERT_EQ(::chmod(moves_native(shared).constData(), 01777), 0);
    EXPECT_EQ(db::given_lock_folder_problem(given), QString());
    ASSERT_TRUE(own_as(given, kMemberB, 0700));
    EXPECT_FALSE(db::given_lock_folder_problem(given).isEmpty());
}

}  // namespace
}  // namespace zeter
