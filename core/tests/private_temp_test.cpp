// The private temporary folders: a fresh one per run that nobody can make first, the
// folders of ended runs cleared, and a clear reason where none can be made.
#include "core/files/private_temp.h"
#include "core/system/open_with_program.h"
#include "testsupport/child_process.h"
#include "testsupport/file_mode.h"
#include "testsupport/temp_tmpdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zeter {
namespace {

QString run_name_start() { return QStringLiteral("zeter-%1.%2.").arg(::getuid()).arg(::getpid()); }

void make_file(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// The pid of a process that has ended.
pid_t ended_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(PrivateTemp, FreshPrivateFolderEvenWhenTheSharedNameIsTaken) {
    test::TempTmpdir tmp;
    // Another user made the shared name first.
    const QString squatted = tmp.path() + QStringLiteral("/zeter-%1").arg(::getuid());
    ASSERT_TRUE(QDir().mkdir(squatted));
    ASSERT_EQ(::chmod(QFile::encodeName(squatted).constData(), 0777), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(squatted).constData(), 65534, 65534), 0);
        EXPECT_TRUE(user_temp_folder().isEmpty());
    }

    const QString folder = private_temp_folder();
    ASSERT_FALSE(folder.isEmpty()) << private_temp_error().toStdString();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(tmp.path()).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(run_name_start())) << folder.toStdString();
    EXPECT_EQ(test::file_mode(folder), 0700u);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(private_temp_folder(), folder);  // one per run
}

TEST(PrivateTemp, FoldersOfEndedRunsAreRemovedOthersKept) {
    test::TempTmpdir tmp;
    const QString prefix = tmp.path() + QStringLiteral("/zeter-%1.").arg(::getuid());
    const QString ended = prefix + QString::number(ended_pid()) + ".aaaaaa";
    const QString running = prefix + QString::number(::getppid()) + ".bbbbbb";
    const QString other = tmp.path() + "/zeter-keep";
    for (const QString& f : {ended, running, other}) ASSERT_TRUE(QDir().mkpath(f + "/sub"));
    for (const QString& f : {ended, running, other}) make_file(f + "/sub/file");
    // A link under a run's name: removed as a link at most, never followed.
    QTemporaryDir outside;
    make_file(outside.filePath("kept"));
    ASSERT_TRUE(QFile::link(outside.path(), prefix + QString::number(ended_pid()) + ".cccccc"));

    ASSERT_FALSE(private_temp_folder().isEmpty()) << private_temp_error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(running + "/sub/file"));
    EXPECT_TRUE(QFileInfo::exists(other + "/sub/file"));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("kept")));
}

TEST(PrivateTemp, NoFolderGivesItsReason) {
    test::TempTmpdir tmp;
    make_file(tmp.path() + "/file");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    for (const QString& base : {tmp.path() + "/file", tmp.path() + "/missing"}) {
        qputenv("TMPDIR", QFile::encodeName(base));
        EXPECT_TRUE(private_temp_folder().isEmpty());
        const QString why = private_temp_error();
        EXPECT_TRUE(why.contains(QDir::toNativeSeparators(base))) << why.toStdString();
        EXPECT_TRUE(why.startsWith(QStringLiteral("Zasebne začasne mape ni mogoče narediti"))) << why.toStdString();
        EXPECT_TRUE(user_temp_folder().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/zeter-%1").arg(::getuid())));
    // The user's runtime folder stands in (made in the test's folder: TMPDIR names none).
    QTemporaryDir own(tmp.path() + "/own-XXXXXX");
    ASSERT_TRUE(own.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(own.path()).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own.path()));
    const QString folder = private_temp_folder();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), own.path());
    if (runtime.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", runtime);
}

const char* const kExitChild = "ZETER_PRIVATE_TEMP_CHILD";

// A program of ours makes its folder and a file in it, then ends as programs do (exit
// runs its handlers); the folder is gone unless the file went to a desktop program. The
// child is this test program started afresh, never a fork of it: a fork of a process with
// threads may not run exit handlers.
TEST(PrivateTemp, RemovedAtExitUnlessAFileWentToAProgram) {
    test::TempTmpdir tmp;
    for (const char* hand_out : {"keep", "hand-out"}) {
        test::ChildLaunch launch;
        launch.program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
        launch.args = {"--gtest_filter=PrivateTempChild.MakesAFileAndEnds"};
        launch.env_set = {{kExitChild, hand_out}, {"TMPDIR", QFile::encodeName(tmp.path()).toStdString()}};
        launch.output_file = QFile::encodeName(tmp.path() + "/child.out").toStdString();
        const pid_t child = test::spawn_child(launch);
        const std::optional<int> status = test::wait_child(child, std::chrono::minutes(5));
        if (!status) ::kill(child, SIGKILL);
        ASSERT_TRUE(status.has_value()) << "the child never ended";
        EXPECT_EQ(test::describe_wait_status(*status), "exit code 0")
            << test::read_file_tail(launch.output_file, 4000);
        const QStringList left = QDir(tmp.path()).entryList({QStringLiteral("zeter-%1.%2.*").arg(::getuid()).arg(child)},
                                                            QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(left.size(), std::string_view(hand_out) == "hand-out" ? 1 : 0) << hand_out;
    }
}

// The program of the test above.
TEST(PrivateTempChild, MakesAFileAndEnds) {
    const char* mode = std::getenv(kExitChild);
    if (!mode) GTEST_SKIP() << "runs only as the child of RemovedAtExitUnlessAFileWentToAProgram";
    const QString folder = private_temp_folder();
    ASSERT_FALSE(folder.isEmpty()) << private_temp_error().toStdString();
    QFile f(folder + "/MQ_shown.pdf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    if (std::string_view(mode) == "hand-out") {
        set_desktop_opener([](const QUrl&) { return true; });
        ASSERT_TRUE(open_with_program(f.fileName()).ok);
    }
}

}  // namespace
}  // namespace zeter
