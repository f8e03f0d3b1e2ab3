// The private temporary folders: a fresh one per run that nobody can make first, the
// folders of ended runs cleared, and a clear reason where none can be made.
#include "core/files/private_temp.h"
#include "core/system/open_with_program.h"
#include "testsupport/file_mode.h"
#include "testsupport/temp_tmpdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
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
    // The user's runtime folder stands in.
    QTemporaryDir own;
    ASSERT_EQ(::chmod(QFile::encodeName(own.path()).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own.path()));
    const QString folder = private_temp_folder();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), own.path());
    if (runtime.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", runtime);
}

// A child process makes its folder and a file in it, then ends; the folder is gone unless
// the file went to a desktop program.
TEST(PrivateTemp, RemovedAtExitUnlessAFileWentToAProgram) {
    test::TempTmpdir tmp;
    for (const bool hand_out : {false, true}) {
        const pid_t child = ::fork();
        if (child == 0) {
            const QString folder = private_temp_folder();
            if (folder.isEmpty()) ::_exit(2);
            QFile f(folder + "/MQ_shown.pdf");
            if (!f.open(QIODevice::WriteOnly)) ::_exit(3);
            f.close();
            if (hand_out) {
                set_desktop_opener([](const QUrl&) { return true; });
                if (!open_with_program(f.fileName()).ok) ::_exit(4);
            }
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        const QStringList left = QDir(tmp.path()).entryList({QStringLiteral("zeter-%1.%2.*").arg(::getuid()).arg(child)},
                                                            QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(left.size(), hand_out ? 1 : 0) << hand_out;
    }
}

}  // namespace
}  // namespace zeter
