// Backup and restore of one embedded database by both engines: the round trip, and every
// failure leaving the previous backup or database byte for byte as it was.
#include "backup/backup_engine.h"
#include "backup/backup_header.h"
#include "backup/later_removals.h"
#include "backup_fixture.h"
#include "core/db/connection.h"
#include "core/files/zip_files.h"
#include "testsupport/file_bytes.h"
#include "testsupport/small_folder.h"
#include "testsupport/file_mode.h"
#include "testsupport/qt_print.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zeter {
namespace {

using test::folder_entries;
using test::row_count;
using test::sha256_of;

// Rows in the source database. Targets that already exist are made with 5 or 7 rows instead, so a
// row count tells a replaced database from an untouched one.
constexpr int kRows = 3000;

// Turns the parameter into the suffix of the test's name; googletest takes only letters, digits
// and underscores there.
std::string engine_name(const ::testing::TestParamInfo<BackupEngine>& info) {
    return info.param == BackupEngine::Gbak ? "Gbak" : "Services";
}

// An ASSERT here ends only this helper, not the test that called it. The file is closed, and its
// buffer written out, when f goes out of scope, so callers can read the bytes as soon as it
// returns.
void put_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

using test::file_bytes;

// Each test runs once per engine, taken from GetParam(), on a temporary folder and source database
// of its own. Files that must not show up in folder_entries(folder_) are put in dir_ beside
// folder_, not inside it.
class BackupEngineTest : public ::testing::TestWithParam<BackupEngine> {
protected:
    // The blanks, quotes and the letter outside ASCII are in the folder's name itself, so every
    // path under folder_ that a test hands to an engine carries them, not just the paths of the
    // round trip.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + QString::fromUtf8("/Mapa z \"narekovaji\", 'apostrofi' in č");
        ASSERT_TRUE(QDir().mkpath(folder_));
        source_ = folder_ + QString::fromUtf8("/podatki č.fdb");
        test::make_database(source_, kRows);
    }

    // Both names of the database point at the source. A test that then changes only database.path
    // leaves local_path on the source.
    BackupJob backup_job(const QString& backup_file) const {
        BackupJob job;
        job.engine = GetParam();
        job.database.path = source_;
        job.database.local_path = source_;
        job.backup_file = backup_file;
        job.gbak = "/usr/bin/gbak";
        job.timeout_ms = 120000;
        return job;
    }
    // The target may exist or not: the tests use the same job for a new database and for replacing
    // one.
    RestoreJob restore_job(const QString& backup_file, const QString& target) const {
        RestoreJob job;
        job.engine = GetParam();
        job.backup_file = backup_file;
        job.database.path = target;
        job.database.local_path = target;
        job.gbak = "/usr/bin/gbak";
        job.timeout_ms = 60000;
        return job;
    }
    // A good backup of the source at folder_/kopija.mrk.
    QString good_backup() {
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void. After a failed backup the path is still returned and the test goes on with
        // it.
        const QString fbk = folder_ + "/kopija.mrk";
        const BackupOutcome out = run_backup(backup_job(fbk));
        EXPECT_TRUE(out.ok) << out.error_text.toStdString();
        return fbk;
    }

    // Deletes its whole tree when the test object goes, databases and backups included. Anything
    // mounted or made immutable below it has to be released before that, which the scoped helpers
    // do at the end of their blocks.
    QTemporaryDir dir_;
    QString folder_;
    QString source_;
};

// A restored database is no wider than the one it replaces, whatever the umask; a new one
// is open to no other account.
TEST_P(BackupEngineTest, RestoredDatabaseIsNoWiderThanTheOneItReplaces) {
    // Made before the umask is changed, so the backup's own mode plays no part in the cases.
    const QString fbk = good_backup();
    // The umask belongs to the whole process and is inherited by child processes, hence it is put
    // back at the end for the tests that follow.
    const mode_t old_mask = ::umask(077);
    struct Case {
        mode_t umask_bits;
        mode_t replaced;  // 0: no database there
        mode_t restored;
    };
    // A replaced database passes on its mode without the bits for others, and the umask takes
    // nothing more: 0640 stays 0640 under 077, while 0666 becomes 0660. With nothing to replace,
    // the result is 0660 less the umask: 022 gives 0640 and 077 gives 0600.
    const Case cases[] = {{077, 0600, 0600}, {077, 0640, 0640}, {022, 0600, 0600},
                          {022, 0666, 0660}, {022, 0, 0640},    {077, 0, 0600}};
    int i = 0;
    for (const Case& c : cases) {
        ::umask(c.umask_bits);
        // A new name for each case, so that a case with replaced 0 really finds no database left
        // by the one before.
        const QString target = folder_ + QStringLiteral("/obnova%1.fdb").arg(i++);
        // The mode is set with chmod after the database is made, because chmod is not subject to
        // the umask and so gives exactly the bits of the case.
        if (c.replaced != 0) {
            test::make_database(target, 5);
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.replaced), 0);
        }
        const BackupOutcome r = run_restore(restore_job(fbk, target));
        ASSERT_TRUE(r.ok) << r.error_text.toStdString();
        EXPECT_EQ(row_count(target), kRows);
        EXPECT_EQ(test::file_mode(target), c.restored) << std::oct << c.umask_bits << " " << c.replaced;
    }
    ::umask(old_mask);
}

TEST_P(BackupEngineTest, RoundTripInAFolderWithBlanksQuotesAndČ) {
    const QString fbk = folder_ + "/kopija.mrk";
    BackupJob job = backup_job(fbk);
    // Asks for the engine's output in a file too; its closing line is looked for below as the sign
    // that the log was written to the end.
    job.report_file = folder_ + "/kopija.rpt";
    const BackupOutcome out = run_backup(job);
    ASSERT_TRUE(out.ok) << out.error_text.toStdString();
    EXPECT_TRUE(out.error_lines.isEmpty());
    // A file whose header gives no format number counts as 0 here and fails the comparison.
    EXPECT_GE(backup_format_number(fbk).value_or(0), 9);
    EXPECT_TRUE(file_bytes(job.report_file).contains("closing file, committing, and finishing"));

    // Into a new database, and over an existing one of other content.
    const QString fresh = folder_ + QString::fromUtf8("/obnova \"nova\" č.fdb");
    BackupOutcome r = run_restore(restore_job(fbk, fresh));
    ASSERT_TRUE(r.ok) << r.error_text.toStdString();
    EXPECT_EQ(row_count(fresh), kRows);

    const QString existing = folder_ + "/obstojeca.fdb";
    // Five rows, so that the count of kRows afterwards can only come from the backup.
    test::make_database(existing, 5);
    r = run_restore(restore_job(fbk, existing));
    ASSERT_TRUE(r.ok) << r.error_text.toStdString();
    EXPECT_EQ(row_count(existing), kRows);

    // A second backup replaces the first; nothing temporary stays behind.
    ASSERT_TRUE(run_backup(backup_job(fbk)).ok);
    // The listing includes hidden files and is sorted by name, so a dot-named temporary left by
    // one of the runs above would break the comparison.
    EXPECT_EQ(folder_entries(folder_),
              QStringList({"kopija.mrk", "kopija.rpt", QString::fromUtf8("obnova \"nova\" č.fdb"), "obstojeca.fdb",
                           QString::fromUtf8("podatki č.fdb")}));
}

// Makes a folder read-only even for root (the immutable flag), for the scope.
class ReadOnlyFolder {
public:
    // For an ordinary user, taking away the write permission is enough. Root is not held by
    // permission bits, so there the directory gets the immutable flag, which stops files being
    // made, renamed or deleted in it.
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder) {
        if (::geteuid() != 0) {
            ok_ = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            return;
        }
        // The descriptor stays open for the whole scope: the destructor clears the flag through
        // it, and takes an fd_ of -1 as the sign that the permissions were changed instead.
        fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // The flags are read first and written back with one bit more, so that the others the file
        // system has set on the folder are kept.
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            // False where the file system has no such flag or the process may not set it; the test
            // then skips instead of judging a folder that is still writable.
            ok_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    // Has to run before the temporary folder is deleted, since nothing can be removed from an
    // immutable directory.
    ~ReadOnlyFolder() {
        if (fd_ >= 0) {
            int flags = 0;
            if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
                // Clears only the bit that the constructor set, on flags read afresh.
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd_);
        } else {
            // Gives the owner write access again, without which the files inside could not be
            // removed.
            QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    bool ok() const { return ok_; }

private:
    QString folder_;
    int fd_ = -1;
    bool ok_ = false;
};

// A small file system of its own (tmpfs), mounted for the scope where the machine lets us.
class SmallFileSystem {
public:
    // The folder is made first because a mount needs an existing directory. Mounting takes
    // privileges the test may not have; a refusal is only recorded, and the caller asks mounted()
    // before relying on the size limit.
    SmallFileSystem(const QString& folder, qint64 bytes) : folder_(folder) {
        QDir().mkpath(folder);
        const QString options = QString("size=%1").arg(bytes);
        mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                           options.toLatin1().constData()) == 0;
    }
    // Unmounting drops everything stored in the tmpfs and leaves an empty folder, which the
    // temporary folder's clean-up can delete. Without a mount there is nothing to undo.
    ~SmallFileSystem() {
        if (mounted_) ::umount(QFile::encodeName(folder_).constData());
    }
    bool mounted() const { return mounted_; }

private:
    QString folder_;
    bool mounted_ = false;
};

TEST_P(BackupEngineTest, AFailedBackupLeavesThePreviousOneByteIdentical) {
    const QString fbk = good_backup();
    const QByteArray before = sha256_of(fbk);
    // Taken once, with the good backup in place; the cases that use expect_kept must end with
    // exactly this listing, so a leftover temporary fails them as well as a changed backup.
    const QStringList entries = folder_entries(folder_);

    // The common verdict for the cases in folder_: the run fails with a text, and neither the
    // backup's bytes nor the names in the folder have changed.
    const auto expect_kept = [&](const BackupOutcome& out) {
        EXPECT_FALSE(out.ok);
        EXPECT_FALSE(out.error_text.isEmpty());
        EXPECT_EQ(sha256_of(fbk), before);
        EXPECT_EQ(folder_entries(folder_), entries);
    };
    {
        SCOPED_TRACE("missing database");
        BackupJob job = backup_job(fbk);
        job.database.path = folder_ + "/ni.fdb";
        const BackupOutcome out = run_backup(job);
        expect_kept(out);
        EXPECT_TRUE(out.error_text.contains("ni.fdb")) << out.error_text.toStdString();
        // An engine that made an empty database under the missing name would leave a file here.
        EXPECT_FALSE(QFile::exists(folder_ + "/ni.fdb"));
    }
    {
        SCOPED_TRACE("not a database");
        // Put in dir_, outside folder_, so that the listing taken above still holds.
        put_file(dir_.path() + "/smeti.fdb", QByteArray(20000, 'x'));
        BackupJob job = backup_job(fbk);
        job.database.path = dir_.path() + "/smeti.fdb";
        expect_kept(run_backup(job));
    }
    {
        SCOPED_TRACE("read-only folder");
        // Stays in force until the end of this block, so the checks in expect_kept only read from
        // the folder while it is locked.
        const ReadOnlyFolder read_only(folder_);
        if (!read_only.ok()) GTEST_SKIP() << "the folder cannot be made read-only here";
        const BackupOutcome out = run_backup(backup_job(fbk));
        expect_kept(out);
    }
    {
        SCOPED_TRACE("full file system");
        // Room for the previous backup and a little more, not for a second copy.
        const QString full = dir_.path() + "/polno";
        const SmallFileSystem fs(full, QFileInfo(fbk).size() + 64 * 1024);
        if (!fs.mounted()) GTEST_SKIP() << "no file system of our own can be mounted here";
        // This copy plays the previous backup on the small file system, and has the hash already
        // held in before.
        ASSERT_TRUE(QFile::copy(fbk, full + "/kopija.mrk"));
        BackupJob job = backup_job(full + "/kopija.mrk");
        const BackupOutcome out = run_backup(job);
        EXPECT_FALSE(out.ok);
        EXPECT_FALSE(out.error_text.isEmpty());
        EXPECT_EQ(sha256_of(full + "/kopija.mrk"), before);
        EXPECT_EQ(folder_entries(full), QStringList({"kopija.mrk"}));
    }
}

// A pipe on our standard input that nobody writes to, for the scope: an engine that
// reads it would wait for ever, so a watchdog closes it after a while and says so.
class OpenPipeOnStdin {
public:
    // The write end stays open in this process, so a read from standard input blocks instead of
    // meeting the end of the file. The original input is kept in saved_ for the destructor to put
    // back.
    OpenPipeOnStdin() {
        saved_ = ::dup(STDIN_FILENO);
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
        writer_ = fds[1];
        // Looks at done_ every 50 ms, up to 600 times, which makes about 30 seconds. After that it
        // closes the only write end held here, so that a blocked reader gets the end of the file
        // and the test can finish and report it.
        watchdog_ = std::thread([this] {
            for (int i = 0; i < 600 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!done_) {
                // Set before the close: a reader let go by the close may return at once, and the
                // test then asks had_to_unblock().
                had_to_unblock_ = true;
                ::close(writer_);
            }
        });
    }
    ~OpenPipeOnStdin() {
        // The order matters: done_ lets the thread leave its loop, and only after the join is it
        // settled whether the watchdog has closed writer_. That way the descriptor is closed once,
        // by one side or the other.
        done_ = true;
        watchdog_.join();
        if (!had_to_unblock_) ::close(writer_);
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    bool had_to_unblock() const { return had_to_unblock_; }

private:
    int saved_ = -1;
    int writer_ = -1;
    // Atomic because the test's thread and the watchdog both use these two flags without a lock.
    std::atomic<bool> done_{false};
    std::atomic<bool> had_to_unblock_{false};
    std::thread watchdog_;
};

TEST_P(BackupEngineTest, DamagedBackupsFailQuicklyAndLeaveTheTargetAsItWas) {
    // Made once as the good original; the damaged files are cut from its bytes in memory, and the
    // backup itself stays intact beside them.
    const QString fbk = good_backup();
    const QByteArray good = file_bytes(fbk);
    const QString target = folder_ + "/cilj.fdb";
    test::make_database(target, 7);

    // Inputs that break off at different depths: inside the data, right after the first 32 bytes,
    // before anything at all, and one that does not begin like a backup. The garbage is 14 bytes,
    // padded with two question marks to 16.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"truncated to half", good.left(good.size() / 2)},
        {"16 bytes of garbage", QByteArray("\x13\x37\xFE\xED garbage!!").leftJustified(16, '?')},
        {"header only", good.left(32)},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bad = folder_ + "/slaba.mrk";
        put_file(bad, c.bytes);
        // Listed after the damaged file is written, so that file belongs to the expected state and
        // only leftovers of the restore make a difference.
        const QStringList entries = folder_entries(folder_);
        const QByteArray target_sha = sha256_of(target);  // an attachment changes the header
        QElapsedTimer clock;
        clock.start();
        BackupOutcome out;
        // Copied out inside the block, because the pipe object is gone by the time the
        // expectations run. They come after it so that standard input is already restored when
        // they print.
        bool unblocked = false;
        {
            const OpenPipeOnStdin terminal;
            out = run_restore(restore_job(bad, target));
            unblocked = terminal.had_to_unblock();
        }
        EXPECT_FALSE(unblocked) << "the restore waited on our standard input";
        // The limit is about as long as the watchdog's wait, well below the job's own timeout of
        // 60 seconds, so a restore that ends only by its timeout fails here.
        EXPECT_LT(clock.elapsed(), 30000);
        EXPECT_FALSE(out.ok);
        EXPECT_FALSE(out.error_text.isEmpty());
        EXPECT_EQ(sha256_of(target), target_sha);
        EXPECT_EQ(folder_entries(folder_), entries);
        // Comes last in the round because counting attaches to the target and can change its
        // header, which would upset the hash comparison above.
        EXPECT_EQ(row_count(target), 7);
    }
    // A backup that does not exist must be named in the error, so that the user sees which file
    // was looked for.
    const BackupOutcome missing = run_restore(restore_job(folder_ + "/ni.mrk", target));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error_text.contains("ni.mrk"));
}

TEST_P(BackupEngineTest, ARestoreTargetInUseIsKept) {
    const QString fbk = good_backup();
    const QString target = folder_ + "/v uporabi.fdb";
    test::make_database(target, 7);
    // An attachment held by this process during the whole restore; it is what makes the target
    // count as in use.
    db::Connection user;
    user.definition().driver_name = "FB";
    user.definition().set_param("DATABASE", target);
    user.open();
    // Listing and hash are both taken after the open, since attaching may itself change the
    // database file.
    const QStringList entries = folder_entries(folder_);
    // The check does not attach: the refused target keeps its header page too.
    const QByteArray before = sha256_of(target);
    const BackupOutcome out = run_restore(restore_job(fbk, target));
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.error_text.contains("v uporabi")) << out.error_text.toStdString();
    EXPECT_EQ(sha256_of(target), before);
    EXPECT_EQ(folder_entries(folder_), entries);
    // Closed before counting, so that row_count opens the kept database on its own and shows that
    // it is still usable with its 7 rows.
    user.close();
    EXPECT_EQ(row_count(target), 7);
}

// A backup or a restore onto a full disk fails with the engine's own words and names the
// disk beside them: its folder, what it had free and what the work needed. Nothing of
// either stays on it.
TEST_P(BackupEngineTest, AFullDiskIsNamedBesideTheEnginesWords) {
    const QString fbk = good_backup();
    const QString small_folder = dir_.path() + "/majhen";
    // 32 KiB holds neither the backup nor the restored database, so both engines run out of room
    // while writing.
    const test::SmallFolder small(small_folder, 32 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "no file system of our own can be mounted here";
    // Joins the error lines and the final text, as the test does not say which of the two must
    // carry the sentence about the disk.
    const auto told = [](const BackupOutcome& out) { return out.error_lines.join('\n') + '\n' + out.error_text; };
    const QString full = "Disk mape " + small_folder + " je poln: prostih je ";

    const BackupOutcome backup = run_backup(backup_job(small_folder + "/kopija.mrk"));
    EXPECT_FALSE(backup.ok);
    EXPECT_TRUE(told(backup).contains(full)) << told(backup).toStdString();
    // The need is stated in whole KiB, rounded up: 2048 bytes give 3071 / 1024 = 2, and 2049 give
    // 3072 / 1024 = 3. A backup is measured by the size of its source database, the restore below
    // by the size of the backup file.
    EXPECT_TRUE(
        told(backup).contains(QStringLiteral(", potrebnih do %1 KiB.").arg((QFileInfo(source_).size() + 1023) / 1024)))
        << told(backup).toStdString();
    // The small disk started empty, so an empty listing proves that the partial file was removed
    // after the failure.
    EXPECT_EQ(folder_entries(small_folder), QStringList{});

    const BackupOutcome restore = run_restore(restore_job(fbk, small_folder + "/obnova.fdb"));
    EXPECT_FALSE(restore.ok);
    EXPECT_TRUE(told(restore).contains(full)) << told(restore).toStdString();
    EXPECT_TRUE(
        told(restore).contains(QStringLiteral(", potrebnih do %1 KiB.").arg((QFileInfo(fbk).size() + 1023) / 1024)))
        << told(restore).toStdString();
    EXPECT_EQ(folder_entries(small_folder), QStringList{});
}

TEST_P(BackupEngineTest, ARestoreIntoAMissingFolderFailsClearly) {
    const QString fbk = good_backup();
    const BackupOutcome out = run_restore(restore_job(fbk, dir_.path() + "/ni/mape/x.fdb"));
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(out.error_text.isEmpty());
    // Not even the first missing folder may appear: a mistyped target must not leave a new tree
    // behind.
    EXPECT_FALSE(QDir(dir_.path() + "/ni").exists());
}

// The engine names its temporary before it makes it, beside the backup; a part that
// follows that file while the engine writes it ends as the published backup, byte for byte.
TEST_P(BackupEngineTest, ABackupIsFollowedWhileTheEngineWritesIt) {
    const QString fbk = folder_ + "/kopija.mrk";
    const QString zip = folder_ + "/kopija.zip";
    BackupJob job = backup_job(fbk);
    QString told;
    // Starts as true so that a callback that never runs fails the check below, which wants the
    // temporary to be absent when its name is told.
    bool existed = true;
    std::optional<std::size_t> part;
    ParallelZipWriter writer(zip);
    // Runs inside run_backup, at the moment the name is known. The zip part is entered under the
    // final name but reads from the temporary, so it can start before there is anything to read.
    job.temp_file_started = [&](const QString& temp) {
        told = temp;
        existed = QFileInfo::exists(temp);
        part = writer.follow({fbk, "kopija.mrk"}, temp);
    };
    const BackupOutcome out = run_backup(job);
    ASSERT_TRUE(out.ok) << out.error_text.toStdString();
    ASSERT_TRUE(part.has_value());
    // Comes after the backup has succeeded and before finish(), and passes that success on as
    // true. The part number is the one that follow() returned in the callback.
    writer.end_following(*part, true);
    QString error;
    ASSERT_TRUE(writer.finish(&error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(told).absolutePath(), QFileInfo(fbk).absolutePath());
    EXPECT_TRUE(QFileInfo(told).fileName().startsWith(".kopija.mrk.")) << told.toStdString();
    EXPECT_FALSE(existed);
    // The name is gone because the temporary's content now stands under the backup's own name.
    EXPECT_FALSE(QFileInfo::exists(told));
    QProcess unzip;
    // With -p the entry goes to standard output as plain bytes, so nothing is unpacked into the
    // folder and the bytes can be compared directly.
    unzip.start("unzip", {"-p", zip, "kopija.mrk"});
    ASSERT_TRUE(unzip.waitForFinished(120000));
    const QByteArray unpacked = unzip.readAllStandardOutput();
    EXPECT_EQ(unzip.exitCode(), 0);
    EXPECT_GT(unpacked.size(), 0);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not the whole content of
    // both files.
    EXPECT_TRUE(unpacked == file_bytes(fbk)) << unpacked.size();
}

// The in-process engine's backup runs in a child of ours, which tells its lines as they
// come and finds a database named relative to this program's folder, not to its own.
TEST_P(BackupEngineTest, TheLocalBackupTellsItsLinesAndTakesARelativeName) {
    // The current folder belongs to the whole process. It is put back right after the run, before
    // an assertion on the outcome could leave the test.
    const QString kept = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_));
    // An absolute path in a folder other than the database's, so the relative database name and
    // the place of the backup cannot be mixed up unnoticed.
    const QString fbk = dir_.path() + "/drugam/kopija.mrk";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fbk).absolutePath()));
    BackupJob job = backup_job(fbk);
    // Just the file name, which leads to the source only from folder_, the current folder during
    // the run.
    job.database.path = job.database.local_path = QFileInfo(source_).fileName();
    QStringList told;
    const BackupOutcome out = run_backup(job, [&](const QString& line) { told << line; });
    QDir::setCurrent(kept);
    ASSERT_TRUE(out.ok) << out.error_text.toStdString();
    EXPECT_TRUE(backup_format_number(fbk));
    // Only for this engine must the callback have had the same lines, in the same order, as the
    // outcome holds at the end.
    if (GetParam() == BackupEngine::Services) {
        EXPECT_EQ(told, out.lines);
        EXPECT_TRUE(told.join('\n').contains("closing file, committing, and finishing")) << told.join('\n').toStdString();
    }
}

// With old_backups the backup that a new one replaces keeps a hidden second name until the
// new one is in place and is deleted on that thread; a failed backup leaves the old one as
// it was, with no second name. Nothing else is left in the folder either way.
TEST_P(BackupEngineTest, TheReplacedBackupIsDeletedOnItsOwnThread) {
    const QString fbk = good_backup();
    const QStringList entries = folder_entries(folder_);
    // The open descriptor keeps the old file alive after its last name is gone. Its link count can
    // still be read, and its inode number cannot be given to the new backup, which makes the
    // comparison of inodes below reliable.
    const int old_fd = ::open(QFile::encodeName(fbk).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old_fd, 0);
    struct stat old_file {};
    ASSERT_EQ(::fstat(old_fd, &old_file), 0);
    {
        LaterRemovals removals;
        BackupJob job = backup_job(fbk);
        job.old_backups = &removals;
        const BackupOutcome out = run_backup(job);
        ASSERT_TRUE(out.ok) << out.error_text.toStdString();
        // The deletion happens on another thread; without this wait the link count could still be
        // 1.
        removals.wait();
        struct stat now {};
        ASSERT_EQ(::fstat(old_fd, &now), 0);
        EXPECT_EQ(now.st_nlink, 0u);  // no name left, the new backup in its place
        struct stat new_file {};
        ASSERT_EQ(::stat(QFile::encodeName(fbk).constData(), &new_file), 0);
        EXPECT_NE(new_file.st_ino, old_file.st_ino);
        EXPECT_EQ(folder_entries(folder_), entries);

        const QByteArray before = sha256_of(fbk);
        // The same job again, still with old_backups set, so the failing run goes the same way as
        // the one that replaced the file.
        job.database.path = folder_ + "/ni.fdb";
        EXPECT_FALSE(run_backup(job).ok);
        removals.wait();
        ASSERT_EQ(::stat(QFile::encodeName(fbk).constData(), &now), 0);
        // The same inode with one link: the failed run has neither replaced the file nor left a
        // second name for it.
        EXPECT_EQ(now.st_ino, new_file.st_ino);
        EXPECT_EQ(now.st_nlink, 1u);
        EXPECT_EQ(sha256_of(fbk), before);
        EXPECT_EQ(folder_entries(folder_), entries);
    }
    ::close(old_fd);
    // The second name: hidden beside the file, of the atomic writer's temporaries' naming,
    // the same file; deleted on the thread, the file keeps its own name.
    {
        LaterRemovals removals;
        // Adds a hard link and not a copy, as the equal inode and the count of two links below
        // show. Removing it therefore leaves the data in place under the first name.
        const QString aside = LaterRemovals::set_aside(fbk);
        EXPECT_TRUE(QRegularExpression("^\\.kopija\\.mrk\\.[A-Za-z0-9]{6}$").match(QFileInfo(aside).fileName()).hasMatch())
            << aside.toStdString();
        EXPECT_EQ(QFileInfo(aside).absolutePath(), QFileInfo(fbk).absolutePath());
        struct stat a {}, f {};
        ASSERT_EQ(::stat(QFile::encodeName(aside).constData(), &a), 0);
        ASSERT_EQ(::stat(QFile::encodeName(fbk).constData(), &f), 0);
        EXPECT_EQ(a.st_ino, f.st_ino);
        EXPECT_EQ(f.st_nlink, 2u);
        removals.remove(aside);
        removals.wait();
        EXPECT_FALSE(QFileInfo::exists(aside));
        EXPECT_EQ(folder_entries(folder_), entries);
    }
    // Only a regular file gets a second name.
    EXPECT_EQ(LaterRemovals::set_aside(folder_ + "/ni.mrk"), QString());
    // Neither a missing file nor a folder raises an error; the empty name just tells the caller
    // that nothing was set aside.
    EXPECT_EQ(LaterRemovals::set_aside(folder_), QString());
    // The link leads to a regular file, so the refusal shows that the link itself is examined and
    // not what it points to.
    ASSERT_EQ(::symlink(QFile::encodeName(fbk).constData(), QFile::encodeName(folder_ + "/povezava.mrk").constData()), 0);
    EXPECT_EQ(LaterRemovals::set_aside(folder_ + "/povezava.mrk"), QString());
}

// Runs every test of the suite with both engines, so an expectation that holds for one only needs
// a check of GetParam(), as in the test of the told lines.
INSTANTIATE_TEST_SUITE_P(Engines, BackupEngineTest, ::testing::Values(BackupEngine::Services, BackupEngine::Gbak),
                         engine_name);

// A suite of its own with the same set-up, so that the tests below can be instantiated for gbak
// alone.
class GbakTest : public BackupEngineTest {};

TEST_P(GbakTest, ThePasswordGoesInTheEnvironmentNeverOnTheCommandLine) {
    const QString big = folder_ + "/velika.fdb";
    // 300000 rows make gbak run long enough for a poll every 2 ms to catch it at work.
    test::make_database(big, 300000);
    const QByteArray secret = "Tajno-geslo-9431";
    std::vector<test::ChildProcess> seen;
    QTimer poll;
    // A QTimer fires only while its thread processes events, so the snapshots depend on run_backup
    // and run_restore doing so while gbak runs.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (const auto& child : test::children_of_this_process())
            // A child tearing down reads back an empty cmdline or environ: keep only whole snapshots.
            if (child.name == "gbak" && !child.cmdline.isEmpty() && !child.environ.isEmpty()) seen.push_back(child);
    });
    poll.start(2);

    BackupJob job = backup_job(folder_ + "/velika.mrk");
    job.database.path = big;
    job.password = QString::fromLatin1(secret);
    ASSERT_TRUE(run_backup(job).ok);
    RestoreJob restore = restore_job(folder_ + "/velika.mrk", folder_ + "/velika2.fdb");
    restore.password = QString::fromLatin1(secret);
    ASSERT_TRUE(run_restore(restore).ok);
    poll.stop();

    // Without a single snapshot the loop below would check nothing and the test would pass
    // emptily.
    ASSERT_FALSE(seen.empty()) << "gbak was never seen running";
    bool backup_seen = false, restore_seen = false;
    for (const auto& child : seen) {
        EXPECT_FALSE(child.cmdline.contains(secret)) << child.cmdline.toStdString();
        EXPECT_TRUE(child.environ.contains("ISC_PASSWORD=" + secret));
        // Arguments in /proc are separated by zero bytes. The explicit length of 3 keeps that zero
        // in the search, so -b is found only where an argument ends with it.
        backup_seen |= child.cmdline.contains(QByteArray("-b\0", 3));
        restore_seen |= child.cmdline.contains(QByteArray("-c\0", 3));
    }
    EXPECT_TRUE(backup_seen);
    EXPECT_TRUE(restore_seen);
}

TEST_P(GbakTest, AMissingOrNotExecutableGbakFailsClearly) {
    const QString fbk = good_backup();
    const QByteArray before = sha256_of(fbk);
    const QString not_executable = dir_.path() + "/gbak";
    put_file(not_executable, "#!/bin/sh\nexit 0\n");
    // A path that does not exist, a script without the execute bit, and an empty path. The script
    // would exit with 0 if it ran, so a failure shows that it was never started.
    for (const QString& gbak : {QString(dir_.path() + "/ni/gbak"), not_executable, QString()}) {
        SCOPED_TRACE(gbak.toStdString());
        BackupJob job = backup_job(fbk);
        job.gbak = gbak;
        BackupOutcome out = run_backup(job);
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.error_text.startsWith(QString::fromUtf8("Napaka pri zagonu programa"))) << out.error_text.toStdString();
        RestoreJob restore = restore_job(fbk, folder_ + "/nova.fdb");
        restore.gbak = gbak;
        out = run_restore(restore);
        EXPECT_FALSE(out.ok);
        EXPECT_FALSE(QFile::exists(folder_ + "/nova.fdb"));
    }
    // Checked once after all three rounds, each of which aimed its backup at this same file.
    EXPECT_EQ(sha256_of(fbk), before);
}

// Exit code 0 and no error line are not enough: the file must be a backup.
TEST_P(GbakTest, ARunThatWritesNoBackupIsAFailure) {
    const QString fbk = good_backup();
    const QByteArray before = sha256_of(fbk);
    const QString fake = dir_.path() + "/gbak-fake";
    // Stands in for gbak: the loop leaves the last argument in last, where the script expects the
    // file to write, and every outward sign of the run is a success. The verdict can then come
    // only from the content of the file.
    put_file(fake, "#!/bin/sh\nfor a; do last=$a; done\nprintf 'not a backup' > \"$last\"\necho done\nexit 0\n");
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    BackupJob job = backup_job(fbk);
    job.gbak = fake;
    const BackupOutcome out = run_backup(job);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(sha256_of(fbk), before);
    // Neither the rejected file nor a temporary remains beside the good backup.
    EXPECT_EQ(folder_entries(folder_), QStringList({"kopija.mrk", QString::fromUtf8("podatki č.fdb")}));
}

INSTANTIATE_TEST_SUITE_P(Engine, GbakTest, ::testing::Values(BackupEngine::Gbak), engine_name);

// A line is judged by the kind of run: the second argument is false for a backup and true for a
// restore. An error with its colon counts for both, in either case of letters, while the two
// failure sentences count for one kind each. The last row shows that a word merely beginning with
// error is not enough.
TEST(BackupErrorLines, WhatCountsAsAnError) {
    const struct {
        const char* line;
        bool backup;
        bool restore;
    } cases[] = {
        {"gbak: ERROR:expected backup description record", true, true},
        {"ERROR: Backup incomplete", true, true},
        {"error: something", true, true},
        {"gbak: restore failed for record in table T", false, true},
        {"Archive failed", true, false},
        {"gbak:writing data for table T", false, false},
        {"errors in table", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_backup_error_line(c.line, false), c.backup) << c.line;
        EXPECT_EQ(is_backup_error_line(c.line, true), c.restore) << c.line;
    }
}

}  // namespace
}  // namespace zeter
