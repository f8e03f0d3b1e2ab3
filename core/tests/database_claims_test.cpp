// Claims on a database file across lock folders: held on the file itself, seen by a
// claimer of another lock folder, gone with their last owner; what is no plain file is
// refused with its reason, never passed without a guard.
#include "core/db/database_claims.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zeter::db {
namespace {

constexpr off_t kClaims = off_t(1) << 62;
constexpr off_t kSlot = off_t(1) << 22;

// Another process's claim, as an open file description of its own: a write lock on one
// byte of the claims' range.
int foreign_claim(const QString& file, off_t byte) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = byte;
    l.l_len = 1;
    if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &l) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether some claim lies anywhere on the claims' range of the file.
bool any_claim(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    struct flock l {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kClaims;
    l.l_len = off_t(1) << 54;
    const bool held = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    if (fd >= 0) ::close(fd);
    return held;
}

class DatabaseClaims : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.path() + "/merko.fdb";
        QFile f(file_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    QTemporaryDir dir_;
    QString file_;
    const int first_ = 0, second_ = 0;
};

TEST_F(DatabaseClaims, OwnersOfOneLockFolderShareAClaimThatGoesWithTheLast) {
    QString why;
    ASSERT_TRUE(claim_database_file(&first_, file_, &why)) << why.toStdString();
    ASSERT_TRUE(claim_database_file(&second_, file_, &why)) << why.toStdString();
    EXPECT_TRUE(any_claim(file_));
    release_database_file(&first_);
    EXPECT_TRUE(any_claim(file_));
    release_database_file(&second_);
    EXPECT_FALSE(any_claim(file_));
    // A file that is not there yet is made by the engine: nothing to claim.
    EXPECT_TRUE(claim_database_file(&first_, dir_.path() + "/nova.fdb", &why));
    release_database_file(&first_);
}

TEST_F(DatabaseClaims, AClaimOfAnotherLockFolderRefusesTheFileWithItsReason) {
    // Some byte of the range is another folder's; the own one is not the first of all.
    int other = -1;
    QString why;
    for (off_t byte : {kClaims + 1, kClaims + kSlot + 1}) {
        other = foreign_claim(file_, byte);
        ASSERT_GE(other, 0);
        const bool claimed = claim_database_file(&first_, file_, &why);
        if (!claimed) break;
        release_database_file(&first_);
        ::close(other);  // the own byte itself: another one
        other = -1;
    }
    ASSERT_GE(other, 0) << "both slots were this folder's";
    EXPECT_EQ(why, "Baza " + file_ +
                       " je odprta v programu z drugo mapo zaklepov (FIREBIRD_LOCK), na primer drugega uporabnika "
                       "sistema; hkrati je ni mogoče odpreti.");
    ::close(other);
    // Once the other has let go, the file is ours again.
    EXPECT_TRUE(claim_database_file(&first_, file_, &why)) << why.toStdString();
    release_database_file(&first_);
}

// A process of a user who may only read the file (another system user when root runs the
// test): it holds a read lock from start for length on the file until the returned pipe is
// closed. Its process number in *pid; -1 when it could not lock.
int reader_lock(const QString& file, off_t start, off_t length, pid_t* pid) {
    int ready[2], hold[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) return -1;
    const QByteArray name = QFile::encodeName(file);
    *pid = ::fork();
    if (*pid == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setgroups(0, nullptr) != 0 ||
                                 ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(2);
        const int fd = ::open(name.constData(), O_RDONLY);
        struct flock l {};
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        l.l_start = start;
        l.l_len = length;
        const char mark = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &l) == 0 ? 'y' : 'n';
        if (::write(ready[1], &mark, 1) != 1) ::_exit(3);
        char c;
        while (::read(hold[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char mark = 'n';
    struct pollfd p {
        ready[0], POLLIN, 0
    };
    if (::poll(&p, 1, 30000) != 1 || ::read(ready[0], &mark, 1) != 1) mark = 'n';
    ::close(ready[0]);
    if (mark != 'y') {
        ::close(hold[1]);
        ::waitpid(*pid, nullptr, 0);
        return -1;
    }
    return hold[1];
}

void end_reader(int hold, pid_t pid) {
    ::close(hold);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A user who may read the file but not write it cannot fake a claim: its read locks in the
// claims' range are no claim of another lock folder. Where they cover the process's own
// byte, the refusal says what holds it, never another program of another lock folder.
TEST_F(DatabaseClaims, AReadersLockIsNoClaim) {
    // Every user must reach it: a fresh name under /tmp itself.
    QTemporaryDir shared("/tmp/zeter-claims-XXXXXX");
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0755), 0);
    const QString file = shared.path() + "/merko.fdb";
    ASSERT_TRUE(QFile::copy(file_, file));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    for (const off_t byte : {kClaims + 1, kClaims + kSlot + 1}) {
        pid_t reader = 0;
        const int hold = reader_lock(file, byte, 1, &reader);
        ASSERT_GE(hold, 0);
        QString why;
        EXPECT_TRUE(claim_database_file(&first_, file, &why)) << why.toStdString();
        release_database_file(&first_);
        end_reader(hold, reader);
    }
    pid_t reader = 0;
    const int hold = reader_lock(file, kClaims, off_t(1) << 54, &reader);
    ASSERT_GE(hold, 0);
    QString why;
    EXPECT_FALSE(claim_database_file(&first_, file, &why));
    EXPECT_TRUE(why.contains("bralni zaklep")) << why.toStdString();
    EXPECT_FALSE(why.contains("drugo mapo zaklepov")) << why.toStdString();
    release_database_file(&first_);
    end_reader(hold, reader);
    EXPECT_TRUE(claim_database_file(&first_, file, &why)) << why.toStdString();
    release_database_file(&first_);
}

TEST_F(DatabaseClaims, WhatIsNoPlainFileIsRefusedAtOnce) {
    const QString pipe = dir_.path() + "/cev.fdb";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir_.path() + "/mapa.fdb";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path : {pipe, folder}) {
        QString why;
        EXPECT_FALSE(claim_database_file(&first_, path, &why)) << path.toStdString();
        EXPECT_EQ(why, "Baza " + path + " ni navadna datoteka; ni je mogoče odpreti.");
        release_database_file(&first_);
    }
}

}  // namespace
}  // namespace zeter::db
