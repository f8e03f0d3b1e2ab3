// The run lock of a data folder: a plain file of one name is locked, and what holds it is
// told to a second run; anything else in its place (a link, a FIFO, a folder, a second name
// of another file) is refused at once with the reason, never waited on and never written,
// also when the user may only read it (a FIFO that another user put there).
#include "core/system/data_folder_lock.h"
#include "core/system/run_lock.h"
#include "testsupport/child_end.h"
#include "testsupport/other_user_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace zeter {
namespace {

const char* const kChildLock = "ZETER_RUN_LOCK_CHILD";

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RunLockFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Root may write any file: the other user of the data folder is then nobody, who
        // must reach the folder.
        as_nobody_ = ::geteuid() == 0;
        dir_ = as_nobody_ ? std::make_unique<QTemporaryDir>("/tmp/zeter-lock-XXXXXX") : std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        ::chmod(QFile::encodeName(dir_->path()).constData(), 0755);
    }
    QString folder() const { return dir_->path() + u'/'; }
    QString lock_path() const { return data_folder_lock_path(folder()); }
    void write(const QString& path, const QByteArray& bytes) const {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The lock taken by another user who may only read the file (mode 0644, ours); what
    // that run said, and whether it came back within the bound.
    // Whether the other user can start this test program: a copy of it in a folder of the
    // test's own (the build may lie in a folder they may not enter).
    bool reader_ready(QString* why) {
        if (!as_nobody_) return true;
        program_dir_ = std::make_unique<QTemporaryDir>("/tmp/zeter-program-XXXXXX");
        if (!program_dir_->isValid()) {
            *why = QStringLiteral("no folder of its own in /tmp");
            return false;
        }
        reader_program_ =
            test::program_for_other_user(QCoreApplication::applicationFilePath(), program_dir_->path(), why);
        return !reader_program_.isEmpty();
    }
    QString lock_as_reader() {
        if (!as_nobody_) {
            ::chmod(QFile::encodeName(lock_path()).constData(), 0444);
            RunLock lock;
            return lock.acquire(lock_path(), 0, QStringLiteral("branje")) ? QStringLiteral("held") : lock.error();
        }
        QProcess child;
        child.setProgram(reader_program_);
        child.setArguments({QStringLiteral("--gtest_filter=RunLockChild.TakesTheLockNamed")});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildLock, lock_path());
        child.setProcessEnvironment(env);
        child.setStandardInputFile(QProcess::nullDevice());
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
        });
        child.start();
        if (!test::wait_for_child_end(child, std::chrono::seconds(30))) return QStringLiteral("did not end");
        const QString out = QString::fromUtf8(child.readAll());
        const qsizetype at = out.indexOf(QStringLiteral("lock: "));
        return at < 0 ? out : out.mid(at + 6).section(u'\n', 0, 0);
    }

    bool as_nobody_ = false;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QTemporaryDir> program_dir_;
    QString reader_program_;
};

// The child's side: the lock at the path of its environment, taken without waiting.
TEST(RunLockChild, TakesTheLockNamed) {
    const QString path = qEnvironmentVariable(kChildLock);
    if (path.isEmpty()) GTEST_SKIP() << "runs only as the child of RunLockFile";
    RunLock lock;
    const bool held = lock.acquire(path, 0, QStringLiteral("branje"));
    std::printf("lock: %s\n", held ? "held" : lock.error().toUtf8().constData());
}

TEST_F(RunLockFile, APlainFileIsLockedAndItsHolderToldToASecondRun) {
    DataFolderLock first;
    ASSERT_EQ(first.take(folder(), QStringLiteral("arhiviranje"), 0), QString());
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(first.still_held());
    const QString pid = QString::number(::getpid());
    EXPECT_EQ(RunLock::holder(lock_path()), QStringLiteral("arhiviranje (proces ") + pid + u')');

    DataFolderLock second;
    QElapsedTimer waited;
    waited.start();
    const QString refused = second.take(folder(), QStringLiteral("premik podjetja"), 200);
    EXPECT_GE(waited.elapsed(), 200);
    EXPECT_TRUE(second.busy());
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(refused.contains(QStringLiteral("že poteka v drugem programu arhiviranje (proces ") + pid + u')'))
        << refused.toStdString();
    // A recovery of the process that holds it works under its lock; one of another run does not.
    DataFolderLock recovery;
    EXPECT_EQ(recovery.take_for_recovery(folder(), QStringLiteral("obnova")), QString());
    EXPECT_TRUE(recovery.held());

    // A lock file removed under its holder: the holder knows it holds nothing more.
    ASSERT_TRUE(QFile::remove(lock_path()));
    EXPECT_FALSE(first.still_held());
    first.release();
    recovery.release();
    EXPECT_EQ(second.take(folder(), QStringLiteral("premik podjetja"), 0), QString());
    EXPECT_EQ(RunLock::holder(lock_path()), QStringLiteral("premik podjetja (proces ") + pid + u')');
    second.release();
    // Released, it names no holder.
    EXPECT_EQ(RunLock::holder(lock_path()), QString());
    EXPECT_EQ(file_bytes(lock_path()), QByteArray());
}

TEST_F(RunLockFile, WhatAHolderWroteIsBoundedAndShownWithoutControls) {
    write(lock_path(), QByteArray::number(qint64(::getpid())) + " arhi\x1b[2Jviranje\t" + QByteArray(4000, 'x') + '\n');
    const QString told = RunLock::holder(lock_path());
    EXPECT_TRUE(told.startsWith(QStringLiteral("arhi[2Jviranje"))) << told.toStdString();
    EXPECT_LT(told.size(), 200);
    // A holder that is gone is no holder.
    write(lock_path(), "999999999 arhiviranje\n");
    EXPECT_EQ(RunLock::holder(lock_path()), QString());
}

// What stands at the lock's name, and whether the run may take it.
struct Planted {
    const char* what;
    std::function<void(const QString& lock, const QString& other)> plant;
    const char* reason;  // part of the refusal; empty: it is taken
};

TEST_F(RunLockFile, AnythingButAPlainFileOfOneNameIsRefusedAtOnceWithItsReason) {
    const QString other = folder() + "druga.txt";
    const auto fifo = [](const QString& lock, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0644), 0); };
    const Planted cases[] = {
        {"a FIFO", fifo, "ni navadna datoteka"},
        {"a link to another file", [](const QString& lock, const QString& o) { ASSERT_TRUE(QFile::link(o, lock)); },
         "simbolna povezava"},
        {"a link to nowhere",
         [](const QString& lock, const QString& o) { ASSERT_TRUE(QFile::link(o + ".ni", lock)); }, "simbolna povezava"},
        {"a folder", [](const QString& lock, const QString&) { ASSERT_TRUE(QDir().mkdir(lock)); }, "ni navadna datoteka"},
        {"a second name of another file",
         [](const QString& lock, const QString& o) {
             ASSERT_EQ(::link(QFile::encodeName(o).constData(), QFile::encodeName(lock).constData()), 0);
         },
         "trda povezava"},
        {"a plain file", [](const QString& lock, const QString&) { ASSERT_TRUE(QFile(lock).open(QIODevice::WriteOnly)); }, ""},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        write(other, "vsebina druge datoteke");
        c.plant(lock_path(), other);
        QElapsedTimer waited;
        waited.start();
        DataFolderLock lock;
        const QString refused = lock.take(folder(), QStringLiteral("arhiviranje"), 5000);
        if (*c.reason) {
            EXPECT_TRUE(refused.contains(QString::fromUtf8(c.reason))) << refused.toStdString();
            EXPECT_TRUE(refused.contains(QStringLiteral("ta zagon ne naredi ničesar"))) << refused.toStdString();
            EXPECT_FALSE(lock.busy());
            EXPECT_FALSE(lock.held());
            EXPECT_LT(waited.elapsed(), 5000);  // never waited on
        } else {
            EXPECT_EQ(refused, QString());
        }
        lock.release();
        EXPECT_EQ(file_bytes(other), QByteArray("vsebina druge datoteke"));
        EXPECT_FALSE(QFileInfo::exists(other + ".ni"));
        QFileInfo(lock_path()).isDir() ? (void)QDir().rmdir(lock_path()) : (void)QFile::remove(lock_path());
    }
}

// Another user of the data folder who may not write the lock file locks it read-only; a
// FIFO there is refused without blocking, where the read-only open used to wait for ever.
TEST_F(RunLockFile, AUserWhoMayOnlyReadTheFileLocksItAndIsNeverHeldByAFifo) {
    QString why;
    if (!reader_ready(&why)) GTEST_SKIP() << "user nobody cannot start this test program: " << why.toStdString();
    write(lock_path(), QByteArray());
    ::chmod(QFile::encodeName(lock_path()).constData(), 0644);
    EXPECT_EQ(lock_as_reader(), QStringLiteral("held"));
    ASSERT_TRUE(QFile::remove(lock_path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock_path()).constData(), 0644), 0);
    EXPECT_TRUE(lock_as_reader().contains(QStringLiteral("ni navadna datoteka")));
}

// The run lock is taken by every user of the data folder's group: whatever the umask of the
// run that made it, it gets the folder's group and group write. One that an earlier run
// left private is refused to the others with its owner, its mode and what to change.
TEST_F(RunLockFile, EveryUserOfTheFoldersGroupTakesTheLockWhateverTheUmaskOfItsMaker) {
    const QByteArray folder_name = QFile::encodeName(dir_->path());
    const gid_t group = as_nobody_ ? gid_t(65534) : ::getegid();
    ASSERT_EQ(::chown(folder_name.constData(), uid_t(-1), group), 0);
    // Without setgid: the file is made with the maker's own group.
    ASSERT_EQ(::chmod(folder_name.constData(), 0775), 0);
    const mode_t old_mask = ::umask(077);
    {
        RunLock lock;
        ASSERT_TRUE(lock.acquire(lock_path(), 0, QStringLiteral("arhiviranje"))) << lock.error().toStdString();
    }
    ::umask(old_mask);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(lock_path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, group);
    if (!as_nobody_) return;
    QString why;
    if (!reader_ready(&why)) GTEST_SKIP() << "user nobody cannot start this test program: " << why.toStdString();
    EXPECT_EQ(lock_as_reader(), QStringLiteral("held"));
    // As an earlier version left it: private to root.
    ASSERT_EQ(::chmod(QFile::encodeName(lock_path()).constData(), 0600), 0);
    ASSERT_EQ(::chown(QFile::encodeName(lock_path()).constData(), 0, 0), 0);
    const QString refused = lock_as_reader();
    EXPECT_TRUE(refused.contains(lock_path())) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("uporabnika root")) && refused.contains(QStringLiteral("0600")) &&
                refused.contains(QStringLiteral("chmod g+rw")))
        << refused.toStdString();
}

}  // namespace
}  // namespace zeter
