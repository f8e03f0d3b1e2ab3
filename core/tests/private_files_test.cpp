// The access of files made from a database: like the database's own, never wider, and
// whatever the umask says.
#include "core/system/private_files.h"
#include "testsupport/file_mode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zeter {
namespace {

class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override { previous_ = ::umask(022); }
    void TearDown() override { ::umask(previous_); }
    QString file(const QString& name, mode_t mode) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
    QTemporaryDir dir_;
    mode_t previous_ = 022;
};

TEST_F(PrivateFiles, FilesAndFoldersAreNoWiderThanTheDatabase) {
    struct Case {
        mode_t database;
        mode_t file;
        mode_t folder;
    };
    const Case cases[] = {{0600, 0600, 0700}, {0660, 0640, 0750}, {0640, 0640, 0750}, {0666, 0640, 0750}, {0604, 0600, 0700}};
    int i = 0;
    for (const Case& c : cases) {
        const QString db = file(QString("db%1.fdb").arg(i), c.database);
        const FileAccess a = access_like(db);
        EXPECT_EQ(a.file_mode, c.file) << std::oct << c.database;
        EXPECT_EQ(a.folder_mode, c.folder) << std::oct << c.database;
        const QString backup = file(QString("kopija%1.mrk").arg(i), 0666);
        ASSERT_TRUE(restrict_file(backup, a));
        EXPECT_EQ(test::file_mode(backup), c.file) << std::oct << c.database;
        const QString folder = dir_.filePath(QString("a%1/b/c").arg(i));
        ASSERT_TRUE(make_private_folder(folder, a));
        for (const QString& made : {dir_.filePath(QString("a%1").arg(i)), dir_.filePath(QString("a%1/b").arg(i)), folder})
            EXPECT_EQ(test::file_mode(made), c.folder) << made.toStdString();
        ++i;
    }
    // A database this program cannot see: private to the owner.
    const FileAccess unseen = access_like(dir_.filePath("missing.fdb"));
    EXPECT_EQ(unseen.file_mode, 0600u);
    EXPECT_EQ(unseen.folder_mode, 0700u);
    // An existing folder keeps its mode.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("kept")));
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.filePath("kept")).constData(), 0755), 0);
    ASSERT_TRUE(make_private_folder(dir_.filePath("kept"), unseen));
    EXPECT_EQ(test::file_mode(dir_.filePath("kept")), 0755u);
}

// The mode is set on the file or folder itself, opened without following a link: a link
// planted under the name is refused and its target keeps its mode; a pipe does not block;
// another user's folder is not changed.
TEST_F(PrivateFiles, ALinkOrPipeUnderTheNameIsRefusedAndItsTargetKeepsItsMode) {
    const QString target = file("tuja.txt", 0644);
    const QString link = dir_.filePath("kopija.mrk");
    ASSERT_TRUE(QFile::link(target, link));
    int error = 0;
    EXPECT_FALSE(restrict_file(link, FileAccess{}, &error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(test::file_mode(target), 0644u);
    const QString pipe = dir_.filePath("cev.mrk");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    EXPECT_FALSE(restrict_file(pipe, FileAccess{}, &error));
    const QString folder = dir_.filePath("mapa");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QString folder_link = dir_.filePath("povezava");
    ASSERT_TRUE(QFile::link(folder, folder_link));
    EXPECT_FALSE(set_own_folder_mode(folder_link, 0700));
    EXPECT_EQ(test::file_mode(folder), 0755u);
    EXPECT_TRUE(set_own_folder_mode(folder, 0700));
    EXPECT_EQ(test::file_mode(folder), 0700u);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        EXPECT_FALSE(set_own_folder_mode(folder, 0700));
        EXPECT_EQ(test::file_mode(folder), 0755u);
    }
}

}  // namespace
}  // namespace zeter
