// The in-process engine's lock folder: this user's alone, the data folder's own for its
// owner, and refused (never changed, never followed) when it is anything that somebody
// else could have put there or may write; a folder given from outside is used only when
// nobody else can write it.
#include "core/db/engine_lock_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter::db {
namespace {

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

struct stat status_of(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

class EngineLockFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        data_ = dir_.path() + "/podatki";
        ASSERT_TRUE(QDir().mkpath(data_));
        ASSERT_EQ(::chmod(QFile::encodeName(data_).constData(), 0755), 0);
        lock_ = data_ + "/" + kEngineLockFolderName;
    }
    QString made(QString* error = nullptr) {
        QString why;
        const QString path = data_lock_folder(data_, &why);
        if (error) *error = why;
        return path;
    }

    QTemporaryDir dir_;
    QString data_;
    QString lock_;
};

TEST_F(EngineLockFolder, IsMadeInTheDataFolderPrivateWhenOnlyTheOwnerWritesTheData) {
    QString why;
    EXPECT_EQ(made(&why), QFileInfo(data_).canonicalFilePath() + "/.firebird-lock") << why.toStdString();
    const struct stat st = status_of(lock_);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // The next program finds it and uses it as it is.
    EXPECT_EQ(made(&why), QFileInfo(data_).canonicalFilePath() + "/.firebird-lock") << why.toStdString();
}

// Where the data folder's group may write the data, whatever the umask: a member could turn
// a name inside it, so the owner's lock folder is a folder of its own elsewhere, as any other
// user's; one an earlier version shared with the group there is neither used nor changed.
TEST_F(EngineLockFolder, IsTheOwnersOwnOutsideWhereTheGroupWritesTheData) {
    ASSERT_EQ(::chmod(QFile::encodeName(data_).constData(), 02770), 0);
    ASSERT_TRUE(QDir().mkpath(lock_));
    ASSERT_EQ(::chmod(QFile::encodeName(lock_).constData(), 02770), 0);
    const mode_t old_mask = ::umask(0);
    QString why;
    const QString path = made(&why);
    ::umask(old_mask);
    ASSERT_FALSE(path.isEmpty()) << why.toStdString();
    EXPECT_FALSE(path.startsWith(QFileInfo(data_).canonicalFilePath() + "/")) << path.toStdString();
    EXPECT_TRUE(path.contains("/zeter-firebird/")) << path.toStdString();
    const struct stat st = status_of(path);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(status_of(lock_).st_mode & 07777, 02770u);
    EXPECT_EQ(made(&why), path);
    QDir(path).removeRecursively();
}

// The group whose members root's engine gives the lock files it makes.
gid_t engine_group() {
    const group* g = ::getgrnam("firebird");
    return ::getpwnam("firebird") && g ? g->gr_gid : kOtherGroup;
}

// Root on another user's data folder, of the engine's group or another: a folder of its
// own in a place only root writes, one for each data folder; the data folder gets none.
TEST_F(EngineLockFolder, RootKeepsALockFolderOfItsOwnForADataFolderOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "a data folder of another owner needs root";
    for (const gid_t group : {engine_group(), kOtherGroup}) {
        ASSERT_EQ(::chown(QFile::encodeName(data_).constData(), kOtherUser, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(data_).constData(), 02770), 0);
        QString why;
        const QString own = made(&why);
        ASSERT_TRUE(own.startsWith("/run/zeter-firebird/")) << own.toStdString() << why.toStdString();
        EXPECT_FALSE(QFileInfo::exists(lock_));
        const struct stat st = status_of(own);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(made(&why), own);
        const QString other = dir_.path() + "/drugi";
        ASSERT_TRUE(QDir().mkpath(other));
        ASSERT_EQ(::chown(QFile::encodeName(other).constData(), kOtherUser, kOtherGroup), 0);
        EXPECT_NE(data_lock_folder(other, &why), own);
        QDir(own).removeRecursively();
        QDir(data_lock_folder(other, &why)).removeRecursively();
    }
}

// Whatever stands under the name that the program did not make as it makes it.
TEST_F(EngineLockFolder, WhatOthersCouldHavePutThereIsRefusedAndLeftAsItIs) {
    const QString victim = dir_.path() + "/tuja";
    struct Case {
        const char* name;
        bool needs_root;
        std::function<void()> plant;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a link to a private folder", false,
         [&] {
             QDir().mkpath(victim);
             ::chmod(QFile::encodeName(victim).constData(), 0700);
             QFile::link(victim, lock_);
         },
         "ni mapa (povezava ali datoteka)"},
        {"a pipe", false, [&] { ::mkfifo(QFile::encodeName(lock_).constData(), 0666); },
         "ni mapa (povezava ali datoteka)"},
        {"a file", false,
         [&] {
             QFile f(lock_);
             f.open(QIODevice::WriteOnly);
         },
         "ni mapa (povezava ali datoteka)"},
        {"a folder everybody writes", false,
         [&] {
             QDir().mkpath(lock_);
             ::chmod(QFile::encodeName(lock_).constData(), 0777);
         },
         "vanjo lahko piše vsak uporabnik"},
        {"a folder another user made", true,
         [&] {
             QDir().mkpath(lock_);
             ::chown(QFile::encodeName(lock_).constData(), kOtherUser, kOtherGroup);
         },
         "lastnik je uporabnik"},
        {"a folder of a group that may not write the data", true,
         [&] {
             QDir().mkpath(lock_);
             ::chown(QFile::encodeName(lock_).constData(), ::geteuid(), kOtherGroup);
             ::chmod(QFile::encodeName(lock_).constData(), 0770);
         },
         "vanjo lahko piše skupina"},
    };
    for (const Case& c : cases) {
        if (c.needs_root && ::geteuid() != 0) continue;
        QFile::remove(lock_);
        QDir(lock_).removeRecursively();
        c.plant();
        const struct stat before = status_of(lock_);
        const struct stat victim_before = status_of(victim);
        QString why;
        EXPECT_EQ(made(&why), QString()) << c.name;
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << c.name << ": " << why.toStdString();
        EXPECT_TRUE(why.contains(lock_)) << c.name << ": " << why.toStdString();
        const struct stat after = status_of(lock_);
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.name;
        EXPECT_EQ(status_of(victim).st_mode, victim_before.st_mode) << c.name;
    }
}

TEST_F(EngineLockFolder, ADataFolderEverybodyWritesGetsNone) {
    ASSERT_EQ(::chmod(QFile::encodeName(data_).constData(), 01777), 0);
    QString why;
    EXPECT_EQ(made(&why), QString());
    EXPECT_TRUE(why.contains("lahko piše vsak uporabnik")) << why.toStdString();
    EXPECT_FALSE(QFileInfo::exists(lock_));
    EXPECT_EQ(data_lock_folder(dir_.path() + "/ni", &why), QString());
    EXPECT_TRUE(why.startsWith("Podatkovne mape " + dir_.path() + "/ni ni")) << why.toStdString();
}

TEST_F(EngineLockFolder, AGivenFolderIsUsedOnlyWhenNobodyElseCanWriteIt) {
    const QString given = dir_.path() + "/dana";
    ASSERT_TRUE(QDir().mkpath(given));
    QString canonical;
    EXPECT_EQ(given_lock_folder_problem(given, &canonical), QString());
    EXPECT_EQ(canonical, QFileInfo(given).canonicalFilePath());
    ASSERT_TRUE(QFile::link(given, dir_.path() + "/povezava"));
    EXPECT_EQ(given_lock_folder_problem(dir_.path() + "/povezava"), "ni mapa (povezava ali datoteka)");
    ASSERT_EQ(::chmod(QFile::encodeName(given).constData(), 0777), 0);
    EXPECT_EQ(given_lock_folder_problem(given), QString::fromUtf8("vanjo lahko piše vsak uporabnik"));
    // Its own group may not write it either, setgid or not.
    for (const mode_t mode : {0770, 02770, 0720}) {
        ASSERT_EQ(::chmod(QFile::encodeName(given).constData(), mode), 0);
        EXPECT_TRUE(given_lock_folder_problem(given).startsWith(QString::fromUtf8("vanjo lahko piše skupina"))) << mode;
    }
    ASSERT_EQ(::chmod(QFile::encodeName(given).constData(), 0700), 0);
    EXPECT_NE(given_lock_folder_problem(dir_.path() + "/ni"), QString());
}

}  // namespace
}  // namespace zeter::db
