// The local copy (LOCALSTART) made and run only through folders nobody else may write: a
// member's link on the way, turned at the copy's rename, runs nothing of the member's; a
// copy that is not on the disk whole, or whose bytes are not the program's, never takes the
// place of the earlier one and is never run.
#include "admin/local_copy.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/file_bytes.h"
#include "testsupport/recording_ui.h"
#include "testsupport/shared_folder_users.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zeter {
namespace {

using namespace std::chrono_literals;

QByteArray copy_native(const QString& path) { return QFile::encodeName(path); }

bool put_owned(const QString& path, const QByteArray& bytes, mode_t mode = 0644, uid_t uid = 0) {
    QFile f(path);
    const bool written =
        QDir().mkpath(QFileInfo(path).absolutePath()) && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    f.close();
    return written && ::chmod(copy_native(path).constData(), mode) == 0 &&
           (::geteuid() != 0 || ::lchown(copy_native(path).constData(), uid, uid) == 0);
}

bool make_folder(const QString& path, mode_t mode, uid_t uid = 0, gid_t gid = 0) {
    return QDir().mkpath(path) && ::chmod(copy_native(path).constData(), mode) == 0 &&
           (::geteuid() != 0 || ::chown(copy_native(path).constData(), uid, gid) == 0);
}

class LocalCopyRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "other system users need root";
        ASSERT_TRUE(top_.isValid());
        root_ = top_.path();
        ASSERT_EQ(::chmod(copy_native(root_).constData(), 0755), 0);
        program_ = root_ + "/srv/zeter";
        // A real program: the shell, which the test tells what to write.
        ASSERT_TRUE(make_folder(root_ + "/srv", 0755));
        ASSERT_TRUE(QFile::copy("/bin/sh", program_));
        mark_ = root_ + "/oznaka";
    }
    // Runs the program through the local copy at target: what ran wrote the mark.
    std::optional<int> run(const QString& target, QString* refusal) {
        return run_local_copy(program_, target, {"-c", "echo pravi > '" + mark_ + "'"}, root_, true, refusal);
    }

    test::RecordingUiGuard ui_;
    QTemporaryDir top_{"/tmp/zeter-lokalno-XXXXXX"};
    QString root_, program_, mark_;
};

struct PlaceCase {
    const char* name;
    const char* local_start;  // below the test's folder
    bool runs;
    const char* told;
};

// Where the copy may go: a folder of root's reached only through folders nobody else may
// write, also through a sticky one; never through a member's link (turned at the copy's
// rename to the member's own program) nor below a folder the group may write.
TEST_F(LocalCopyRun, OnlyAPathNobodyElseMayWriteIsUsedAndTheCheckedCopyRuns) {
    const PlaceCase cases[] = {
        {"a folder of root's", "/korenska/mapa", true, ""},
        {"a folder of root's in a sticky folder", "/lepljiva/mapa", true, ""},
        {"a member's link to a folder of root's, in a sticky folder", "/lepljiva/pot/mapa", false, "je povezava"},
        {"a folder of a member's", "/clan/mapa", false, "je od uporabnika"},
        {"below a folder the group may write", "/skupna/mapa", false, "lahko pišejo tudi drugi"},
    };
    ASSERT_TRUE(make_folder(root_ + "/korenska/mapa", 0755));
    ASSERT_TRUE(make_folder(root_ + "/korenska", 0700));
    ASSERT_TRUE(make_folder(root_ + "/lepljiva/mapa", 0755));
    ASSERT_TRUE(make_folder(root_ + "/lepljiva", 01777));
    ASSERT_TRUE(make_folder(root_ + "/skupna/mapa", 0755));
    ASSERT_TRUE(make_folder(root_ + "/skupna", 02770, 0, test::kSharedGroup));
    // The member's folder with the member's own program, and the member's link to root's
    // folder where everybody may make names.
    const QString members = root_ + "/clan";
    ASSERT_TRUE(make_folder(members + "/mapa", 0755, test::kMemberB, test::kMemberB));
    ASSERT_TRUE(make_folder(members, 0755, test::kMemberB, test::kMemberB));
    const QString links = root_ + "/lepljiva";
    ASSERT_TRUE(put_owned(members + "/zla/mapa/zeter", "#!/bin/sh\necho napadalec > '" + copy_native(mark_) + "'\n",
                          0755, test::kMemberB));
    ASSERT_EQ(::symlink(copy_native(root_ + "/korenska").constData(), copy_native(links + "/pot").constData()), 0);
    ASSERT_EQ(::symlink(copy_native(members + "/zla").constData(), copy_native(links + "/pot2").constData()), 0);
    for (const char* p : {"/pot", "/pot2"})
        ASSERT_EQ(::lchown(copy_native(links + p).constData(), test::kMemberB, test::kMemberB), 0);

    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(mark_);
        const QString target = root_ + c.local_start + "/zeter";
        const QStringList before = test::tree_of(root_);
        // The member turns its link the moment the copy is renamed into root's folder.
        test::FolderWatch watch(root_ + "/korenska/mapa", IN_MOVED_TO);
        ASSERT_TRUE(watch.valid());
        std::atomic<bool> turned{false};
        std::thread member([&] {
            if (watch.wait(120s))
                turned =
                    ::rename(copy_native(links + "/pot2").constData(), copy_native(links + "/pot").constData()) == 0;
        });
        QString refusal;
        const std::optional<int> code = run(target, &refusal);
        watch.stop();
        member.join();
        if (c.runs) {
            EXPECT_EQ(code, std::optional<int>(0)) << refusal.toStdString();
            EXPECT_EQ(test::file_bytes(mark_), "pravi\n");
            EXPECT_EQ(test::file_bytes(target), test::file_bytes(program_));
            QFile::remove(target);
            if (turned) {  // only the folder of root's saw the rename; the link was the member's to turn
                ASSERT_EQ(::rename(copy_native(links + "/pot").constData(), copy_native(links + "/pot2").constData()),
                          0);
                ASSERT_EQ(
                    ::symlink(copy_native(root_ + "/korenska").constData(), copy_native(links + "/pot").constData()),
                    0);
                ASSERT_EQ(::lchown(copy_native(links + "/pot").constData(), test::kMemberB, test::kMemberB), 0);
            }
        } else {
            // Refused with the reason: the program goes on from where it was started.
            EXPECT_EQ(code, std::nullopt);
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.told))) << refusal.toStdString();
            EXPECT_FALSE(QFile::exists(mark_)) << test::file_bytes(mark_).toStdString();
            EXPECT_FALSE(turned);
        }
        QFile::remove(mark_);
        EXPECT_EQ(test::tree_of(root_), before);
    }
}

// The windowed start does not wait for the copy: it is started on its own from the checked
// copy's descriptor, and the start is success once it runs.
TEST_F(LocalCopyRun, TheWindowedStartRunsTheCheckedCopyWithoutWaiting) {
    ASSERT_TRUE(make_folder(root_ + "/korenska", 0700));
    test::FolderWatch written(root_, IN_CLOSE_WRITE);
    ASSERT_TRUE(written.valid());
    QString refusal;
    const std::optional<int> code = run_local_copy(program_, root_ + "/korenska/zeter",
                                                   {"-c", "echo pravi > '" + mark_ + "'"}, root_, false, &refusal);
    ASSERT_EQ(code, std::optional<int>(0)) << refusal.toStdString();
    for (int i = 0; i < 100 && test::file_bytes(mark_) != "pravi\n"; ++i) ASSERT_TRUE(written.wait(60s));
    EXPECT_EQ(test::file_bytes(mark_), "pravi\n");
}

// A copy that is not on the disk whole (its fsync refused) or cannot be renamed into place
// is refused with the reason; the earlier copy stays under its name, nothing beside it.
TEST(LocalCopy, ACopyNotOnTheDiskOrNotRenamedKeepsTheEarlierOne) {
    struct Case {
        const char* name;
        bool sync;
        const char* told;
    };
    for (const Case& c :
         {Case{"a refused fsync", true, "na disk"}, Case{"a failed rename", false, "ni mogoče kopirati"}}) {
        SCOPED_TRACE(c.name);
        test::RecordingUiGuard ui;
        QTemporaryDir dir;
        const QString program = dir.path() + "/srv/zeter";
        const QString target = dir.path() + "/lokalno/zeter";
        ASSERT_TRUE(put_owned(program, "verzija 1"));
        ASSERT_TRUE(refresh_local_copy(program, target));
        ASSERT_TRUE(put_owned(program, "verzija 2"));
        const QStringList before = test::tree_of(dir.path() + "/lokalno");
        QString why;
        int copy_fd = -1;
        {
            test::FailingCalls calls;
            if (c.sync)
                calls.fail_sync(".zeter.*", EIO);
            else
                calls.fail_rename("zeter", EIO);
            EXPECT_FALSE(refresh_local_copy(program, target, &why, &copy_fd));
            EXPECT_EQ(calls.failures(), 1);
        }
        EXPECT_EQ(copy_fd, -1);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.told))) << why.toStdString();
        EXPECT_TRUE(why.contains("prejšnja kopija ostane")) << why.toStdString();
        EXPECT_EQ(test::tree_of(dir.path() + "/lokalno"), before);
        EXPECT_EQ(test::file_bytes(target), "verzija 1");
    }
}

// A program whose bytes change while it is copied (here a file that reads otherwise each
// time): the copy's bytes are not those the program was judged by, so it is neither put in
// place nor run.
TEST(LocalCopy, ACopyWhoseBytesAreNotTheProgramsIsNeverPublished) {
    test::RecordingUiGuard ui;
    QTemporaryDir dir;
    const QString target = dir.path() + "/lokalno/zeter";
    ASSERT_TRUE(put_owned(dir.path() + "/srv/zeter", "verzija 1"));
    ASSERT_TRUE(refresh_local_copy(dir.path() + "/srv/zeter", target));
    const QStringList before = test::tree_of(dir.path() + "/lokalno");
    QString why;
    int copy_fd = -1;
    // The counters of this process's reads grow with every read.
    EXPECT_FALSE(refresh_local_copy("/proc/self/io", target, &why, &copy_fd));
    EXPECT_EQ(copy_fd, -1);
    EXPECT_TRUE(why.contains("ni enaka programu")) << why.toStdString();
    EXPECT_EQ(test::tree_of(dir.path() + "/lokalno"), before);
    EXPECT_EQ(test::file_bytes(target), "verzija 1");
}

}  // namespace
}  // namespace zeter
