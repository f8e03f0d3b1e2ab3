// Atomic publication on real files: the content, the mode kept or given, and what a
// failure leaves behind (the old file as it was, no temporary).
#include "core/system/atomic_file.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zeter {
namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir{qEnvironmentVariable("ZETER_TEST_TMP") + "/atomic-XXXXXX"};

    QString path(const QString& name) const { return dir.filePath(name); }
    void write_plain(const QString& name, const QByteArray& data, mode_t mode) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), mode), 0);
    }
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    mode_t mode_of(const QString& name) const {
        struct stat st {};
        return ::stat(QFile::encodeName(path(name)).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    // Everything in the folder, hidden files included, joined with ", ".
    QString entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name).join(", ");
    }
};

TEST_F(AtomicFileTest, ReplacesTheContentAndKeepsTheMode) {
    write_plain("a.txt", "old content", 0640);
    ASSERT_TRUE(write_file_atomically(path("a.txt"), "new", 0600));
    EXPECT_EQ(read("a.txt"), "new");
    EXPECT_EQ(mode_of("a.txt"), 0640u);
    EXPECT_EQ(entries(), "a.txt");
}

// A file of a group its writer is no member of (root's run in a folder without setgid)
// keeps its group with its mode: the group's users still read and write it.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "a group this user is no member of needs root";
    write_plain("merko.ini", "old", 0660);
    ASSERT_EQ(::chown(QFile::encodeName(path("merko.ini")).constData(), 0, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0770), 0);
    ASSERT_TRUE(write_file_atomically(path("merko.ini"), "new", 0600));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("merko.ini")).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

TEST_F(AtomicFileTest, ANewFileGetsTheGivenModeOrTheUsersDefault) {
    ASSERT_TRUE(write_file_atomically(path("private.ini"), "x=1\n", 0600));
    EXPECT_EQ(mode_of("private.ini"), 0600u);
    ASSERT_TRUE(write_file_atomically(path("plain.txt"), ""));
    EXPECT_EQ(mode_of("plain.txt"), default_new_file_mode());
    EXPECT_EQ(read("plain.txt"), "");
    // The temporary itself is private (mkstemp) until published.
    AtomicFile pending(path("later.txt"));
    ASSERT_TRUE(pending.is_open());
    EXPECT_TRUE(QFileInfo(pending.temp_path()).fileName().startsWith(".later.txt."));
    EXPECT_EQ(QFileInfo(pending.temp_path()).absolutePath(), QFileInfo(path("later.txt")).absolutePath());
}

TEST_F(AtomicFileTest, AnAbandonedFileLeavesTheOldOneAndNoTemporary) {
    write_plain("a.txt", "old", 0644);
    {
        AtomicFile f(path("a.txt"));
        ASSERT_TRUE(f.write(QByteArray("half of the new")));
        EXPECT_TRUE(entries().startsWith(".a.txt.")) << entries().toStdString();  // the temporary beside it
    }
    EXPECT_EQ(read("a.txt"), "old");
    EXPECT_EQ(entries(), "a.txt");
}

// A write that the file system refuses (here: over the process's file-size limit).
TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    write_plain("a.txt", "old", 0644);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int error = 0;
    const bool ok = write_file_atomically(path("a.txt"), QByteArray(64 * 1024, 'x'), 0644, &error);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(read("a.txt"), "old");
    EXPECT_EQ(entries(), "a.txt");
}

TEST_F(AtomicFileTest, AFailedPublicationLeavesTheTargetAndNoTemporary) {
    // A target that cannot be replaced by a file: a folder with something in it.
    ASSERT_TRUE(QDir(dir.path()).mkpath("busy/inside"));
    int error = 0;
    EXPECT_FALSE(write_file_atomically(path("busy"), "content", 0644, &error));
    EXPECT_NE(error, 0);
    EXPECT_TRUE(QFileInfo(path("busy/inside")).isDir());
    EXPECT_EQ(entries(), "busy");
    // A folder that does not exist gets no file and reports why.
    EXPECT_FALSE(write_file_atomically(path("missing/a.txt"), "content", 0644, &error));
    EXPECT_EQ(error, ENOENT);
}

// The temporary is flushed to the disk before it takes the target's name: a flush that
// fails (an I/O error, a full thin volume) is a failed write, and the old file stays.
TEST_F(AtomicFileTest, AFailedFlushOfTheTemporaryLeavesTheOldFileAndNoTemporary) {
    for (const int refused : {EIO, ENOSPC}) {
        SCOPED_TRACE(refused);
        write_plain("a.txt", "old", 0644);
        test::FailingCalls calls;
        calls.fail_sync(".a.txt.*", refused);
        int error = 0;
        EXPECT_FALSE(write_file_atomically(path("a.txt"), "new", 0644, &error));
        EXPECT_EQ(error, refused);
        EXPECT_EQ(calls.failures(), 1);
        EXPECT_EQ(read("a.txt"), "old");
        EXPECT_EQ(entries(), "a.txt");
    }
    // The same write with the disk answering.
    ASSERT_TRUE(write_file_atomically(path("a.txt"), "new", 0644));
    EXPECT_EQ(read("a.txt"), "new");
}

TEST_F(AtomicFileTest, ATemporaryReplacedByNameIsWhatIsPublished) {
    // As a library does that writes its own file and renames it onto the temporary.
    write_plain("a.zip", "old", 0640);
    AtomicFile f(path("a.zip"));
    ASSERT_TRUE(f.is_open());
    f.close_temp();
    write_plain("built", "built by another", 0600);
    ASSERT_TRUE(QFile::remove(f.temp_path()));
    ASSERT_TRUE(QFile::rename(path("built"), f.temp_path()));
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(read("a.zip"), "built by another");
    EXPECT_EQ(mode_of("a.zip"), 0640u);
    EXPECT_EQ(entries(), "a.zip");
}

// A database server that runs as its own user writes the backup under our temporary name:
// we can read the file and rename it, but neither open it for writing nor change its mode.
TEST_F(AtomicFileTest, AFileAnotherUserWroteIsPublishedWithoutOwningIt) {
    // As root (which may change any file and so hides the fault) the publisher runs as
    // nobody in a folder both may write; as another user the file is only read-only to us.
    const bool root = ::geteuid() == 0;
    char folder_name[] = "/tmp/atomic-other-XXXXXX";
    ASSERT_NE(::mkdtemp(folder_name), nullptr);
    const QString folder = QString::fromLocal8Bit(folder_name);
    ASSERT_EQ(::chmod(folder_name, 0777), 0);
    const QString written = folder + "/server.out";
    {
        QFile f(written);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("backup by the server");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(written).constData(), 0444), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)) ::_exit(3);
        AtomicFile f(folder + "/kopija.mrk");
        f.force_mode(0600);
        if (!f.is_open()) ::_exit(4);
        f.close_temp();
        if (!QFile::remove(f.temp_path()) || !QFile::rename(written, f.temp_path())) ::_exit(5);
        ::_exit(f.commit() ? 0 : 10 + f.error_code());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "errno " << WEXITSTATUS(status) - 10;
    QFile published(folder + "/kopija.mrk");
    EXPECT_TRUE(published.open(QIODevice::ReadOnly));
    EXPECT_EQ(published.readAll(), "backup by the server");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder + "/kopija.mrk").constData(), &st), 0);
    // Where the publisher owns the file it gets the mode asked for; else it keeps its own.
    EXPECT_EQ(st.st_mode & 07777, root ? 0444u : 0600u);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"kopija.mrk"});
    QDir(folder).removeRecursively();
}

TEST_F(AtomicFileTest, AForcedModeReplacesTheModeOfTheOldFile) {
    write_plain("kopija.mrk", "old", 0644);
    AtomicFile f(path("kopija.mrk"));
    f.force_mode(0640);
    ASSERT_TRUE(f.write("new"));
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(mode_of("kopija.mrk"), 0640u);
}

TEST_F(AtomicFileTest, LeftoversOfKilledWritersGoAndNothingElse) {
    struct Case {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {".kopija.mrk.Ab12Cd", true},  {".kopija.mrk.000000", true},   {".mq_01_new.zip.zZ9yY8", true},
        {".kopija.mrk", false},        {".kopija.mrk.Ab12C", false},   {".kopija.mrk.Ab12Cd7", false},
        {".kopija.mrk.Ab-2Cd", false}, {"kopija.mrk.Ab12Cd", false},   {".kopija.mrkXAb12Cd", false},
        {".merko.fdb.Ab12Cd", false},  {".mq_02_new.zip.zZ9yY8", false}, {"kopija.mrk", false},
    };
    for (const Case& c : cases) write_plain(c.name, "x", 0600);
    ASSERT_TRUE(QDir(dir.path()).mkdir(".kopija.mrk.folder"));
    ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(path(".kopija.mrk.link12")).constData()), 0);
    EXPECT_EQ(remove_atomic_leftovers(dir.path(), {"kopija.mrk", "mq_01_new.zip"}), 3);
    for (const Case& c : cases) EXPECT_EQ(QFileInfo::exists(path(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(QFileInfo(path(".kopija.mrk.folder")).isDir());
    EXPECT_TRUE(QFileInfo(path(".kopija.mrk.link12")).isSymLink());
}

}  // namespace
}  // namespace zeter
