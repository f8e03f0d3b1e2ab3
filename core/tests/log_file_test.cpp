// Logs and other appended files: never opened through a link or onto anything but a plain
// file; the reason is told.
#include "core/system/log_file.h"
#include "testsupport/file_mode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zeter {
namespace {

// Files are prepared and read back with plain QFile, so open_log_file is not used to check its own
// work.
class LogFile : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that can't be opened reads as empty, the same as an empty one, so compare against
    // text that is not empty.
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
};

TEST_F(LogFile, AppendsAndTruncatesPlainFilesAndMakesNewOnesPrivate) {
    // The umask belongs to the whole process and decides the modes below, so it is fixed here and
    // put back at the end.
    const mode_t old_mask = ::umask(022);
    QFile f;
    ASSERT_TRUE(open_log_file(f, path("new.log")));
    f.write("a\n");
    f.close();
    // Without a mode argument a new log gets 0600, which a umask of 022 leaves as it is.
    EXPECT_EQ(test::file_mode(path("new.log")), 0600u);
    ASSERT_TRUE(open_log_file(f, path("new.log")));
    f.write("b\n");
    f.close();
    EXPECT_EQ(read("new.log"), "a\nb\n");
    ASSERT_TRUE(open_log_file(f, path("new.log"), LogOpen::Truncate));
    f.write("c\n");
    f.close();
    EXPECT_EQ(read("new.log"), "c\n");
    // An explicit mode is still cut by the umask: 0666 without 022 gives 0644.
    ASSERT_TRUE(open_log_file(f, path("shared.log"), LogOpen::Append, nullptr, 0666));
    f.close();
    EXPECT_EQ(test::file_mode(path("shared.log")), 0644u);
    ::umask(old_mask);
}

TEST_F(LogFile, RefusesLinksFoldersAndPipesAndSaysWhy) {
    write("victim", "keep");
    ASSERT_TRUE(QFile::link(path("victim"), path("link.log")));
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling.log")));
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.log")).constData(), 0600), 0);
    // A hard link is a plain file to lstat; only its link count, now 2, gives it away.
    ASSERT_EQ(::link(QFile::encodeName(path("victim")).constData(), QFile::encodeName(path("hard.log")).constData()),
              0);
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {{"link.log", "simbolna povezava"},
                          {"dangling.log", "simbolna povezava"},
                          {"folder.log", ""},
                          {"pipe.log", ""},
                          {"hard.log", "več imen"}};
    // Both modes are tried because Truncate would empty the victim and Append could create the
    // target of the dangling link.
    for (const Case& c : cases)
        for (const LogOpen how : {LogOpen::Append, LogOpen::Truncate}) {
            QFile f;
            QString error;
            // A pipe without a reader would block an ordinary open.
            EXPECT_FALSE(open_log_file(f, path(c.name), how, &error)) << c.name;
            EXPECT_FALSE(f.isOpen());
            EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path(c.name)))) << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        }
    // One check after all the attempts is enough: any open that got through link.log or hard.log
    // with Truncate would have lost this text.
    EXPECT_EQ(read("victim"), "keep");
    EXPECT_FALSE(QFile::exists(path("nowhere")));
}

// A log that every user of the folder's group writes: made, or found private, it gets the
// folder's group and group write whatever the umask; where the folder's group may not
// write, or the log is not one to share, it keeps its mode.
TEST_F(LogFile, ASharedLogGetsTheFoldersGroupAndGroupWriteWhateverTheUmask) {
    const QByteArray folder = QFile::encodeName(dir_.path());
    // Root may give the folder any group, so a foreign one is used; another user may only choose a
    // group it belongs to.
    const gid_t group = ::geteuid() == 0 ? gid_t(65534) : ::getegid();
    ASSERT_EQ(::chown(folder.constData(), uid_t(-1), group), 0);
    // This umask cuts 0666 to 0600, so a result of 0660 shows that the mode was set apart from
    // creation.
    const mode_t old_mask = ::umask(077);
    struct Case {
        mode_t folder_mode;
        LogSharing sharing;
        mode_t expected;
    };
    // With 02770 new files inherit the folder's group; with 0770 they take the process's group, so
    // the log's group may have to be set. 0750 denies the group writing, so the log stays 0600.
    for (const Case& c : {Case{02770, LogSharing::FolderGroup, 0660}, Case{0770, LogSharing::FolderGroup, 0660},
                          Case{0750, LogSharing::FolderGroup, 0600}, Case{02770, LogSharing::Private, 0600}}) {
        ASSERT_EQ(::chmod(folder.constData(), c.folder_mode), 0);
        // The fresh pass must come first: it leaves the file that the second pass makes private
        // again and reopens.
        for (const bool fresh : {true, false}) {
            if (fresh)
                QFile::remove(path("AvtoArhiv.log"));
            else
                ASSERT_EQ(::chmod(QFile::encodeName(path("AvtoArhiv.log")).constData(), 0600), 0);
            QFile f;
            QString error;
            ASSERT_TRUE(open_log_file(f, path("AvtoArhiv.log"), LogOpen::Append, &error, 0666, c.sharing))
                << error.toStdString();
            f.close();
            EXPECT_EQ(test::file_mode(path("AvtoArhiv.log")), c.expected) << c.folder_mode << " fresh " << fresh;
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(path("AvtoArhiv.log")).constData(), &st), 0);
            // The group is compared only where sharing applies; the other cases promise nothing
            // about it.
            if (c.expected == 0660) {
                EXPECT_EQ(st.st_gid, group) << c.folder_mode;
            }
        }
    }
    ::umask(old_mask);
}

// A log this user may not write: the reason names its owner and mode and what to change.
TEST_F(LogFile, ALogThisUserMayNotWriteIsToldWithItsOwnerAndMode) {
    // Root passes permission checks, so the open would succeed and there would be no error to
    // read.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    write("AvtoArhiv.log", "old\n");
    // 0444 takes write permission from the owner too, so the open fails although this user made
    // the file.
    ASSERT_EQ(::chmod(QFile::encodeName(path("AvtoArhiv.log")).constData(), 0444), 0);
    // The folder lets its group write, so sharing applies here, yet the read-only log is still
    // refused.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0770), 0);
    QFile f;
    QString error;
    EXPECT_FALSE(open_log_file(f, path("AvtoArhiv.log"), LogOpen::Append, &error, 0666, LogSharing::FolderGroup));
    // The mode is told in octal with its leading zero, next to the command that mends it.
    EXPECT_TRUE(error.contains("dovoljenja 0444") && error.contains("chmod g+rw") && error.endsWith(u'.'))
        << error.toStdString();
    EXPECT_EQ(read("AvtoArhiv.log"), "old\n");
}

}  // namespace
}  // namespace zeter
