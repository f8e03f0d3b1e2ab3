// Claims on a database file across lock folders: held on the file itself, seen by a
// claimer of another lock folder, gone with their last owner; what is no plain file is
// refused with its reason, never passed without a guard.
#include "core/db/database_claims.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter::db {
namespace {

// Another process's claim, as an open file description of its own: a read lock on one
// byte of the claims' range.
int foreign_claim(const QString& file, off_t byte) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    struct flock l {};
    l.l_type = F_RDLCK;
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
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = off_t(1) << 62;
    l.l_len = off_t(1) << 32;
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
    for (off_t byte : {(off_t(1) << 62) + 1, (off_t(1) << 62) + 2}) {
        other = foreign_claim(file_, byte);
        ASSERT_GE(other, 0);
        const bool claimed = claim_database_file(&first_, file_, &why);
        if (!claimed) break;
        release_database_file(&first_);
        ::close(other);  // the own byte itself: another one
        other = -1;
    }
    ASSERT_GE(other, 0) << "both bytes were this folder's";
    EXPECT_EQ(why, "Baza " + file_ +
                       " je odprta v programu z drugo mapo zaklepov (FIREBIRD_LOCK), na primer drugega uporabnika "
                       "sistema; hkrati je ni mogoče odpreti.");
    ::close(other);
    // Once the other has let go, the file is ours again.
    EXPECT_TRUE(claim_database_file(&first_, file_, &why)) << why.toStdString();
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
