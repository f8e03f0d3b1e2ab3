// Removing a leftover folder tree through descriptors: everything of this user's folder goes,
// and nothing it does not hold: a link inside is removed, never followed; another file
// system mounted inside, another user's folder inside, or a leftover of another user stays.
#include "core/system/leftover_trees.h"
#include "testsupport/shared_folder_users.h"
#include "testsupport/small_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {
namespace {

bool write_leftover(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && f.open(QIODevice::WriteOnly) &&
           f.write(bytes) == bytes.size();
}

class LeftoverTrees : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + "/podjetje";
        outside_ = dir_.path() + "/zunaj";
        ASSERT_TRUE(write_leftover(outside_ + "/tajno", "ostane"));
        ASSERT_TRUE(write_leftover(folder_ + "/obstane.txt", "ostane"));
    }
    QTemporaryDir dir_;
    QString folder_, outside_;
};

TEST_F(LeftoverTrees, ATreeOfThisUsersGoesWholeAndALinkInItIsNeverFollowed) {
    const QString leftover = folder_ + "/.unzip-a1";
    ASSERT_TRUE(write_leftover(leftover + "/0", "x"));
    ASSERT_TRUE(write_leftover(leftover + "/mapa/globlje/1", "y"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(leftover + "/cev").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(outside_, leftover + "/mapa/povezava"));
    ASSERT_TRUE(QFile::link(outside_ + "/tajno", leftover + "/tajno"));
    // A link named as a leftover, and a file so named: not folders of a run's.
    ASSERT_TRUE(QFile::link(outside_, folder_ + "/.unzip-povezava"));
    ASSERT_TRUE(write_leftover(folder_ + "/.unzip-datoteka", "ostane"));
    const QStringList outside = test::tree_of(outside_);
    EXPECT_EQ(remove_own_leftover_folders(folder_, ".unzip-"), QStringList{".unzip-a1"});
    EXPECT_EQ(test::tree_of(outside_), outside);
    EXPECT_EQ(QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{".unzip-datoteka", ".unzip-povezava", "obstane.txt"}));
}

// What is not this user's to remove stays, and with it the folders above it; the rest goes.
TEST_F(LeftoverTrees, AnotherFileSystemOrAnotherUsersFolderInsideStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount and another user need root";
    const QString leftover = folder_ + "/zeter-restavriranje-b2";
    ASSERT_TRUE(write_leftover(leftover + "/kopija.mrk", "x"));
    ASSERT_TRUE(QDir().mkpath(leftover + "/vpeta"));
    ASSERT_TRUE(write_leftover(leftover + "/tuja/datoteka", "tuja"));
    ASSERT_EQ(::chown(QFile::encodeName(leftover + "/tuja").constData(), test::kMemberB, test::kMemberB), 0);
    test::SmallFolder mounted(leftover + "/vpeta", 1 << 20);
    if (!mounted.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    ASSERT_TRUE(write_leftover(leftover + "/vpeta/na-drugem-disku", "ostane"));
    const QStringList kept_mount = test::tree_of(leftover + "/vpeta");
    const QStringList kept_foreign = test::tree_of(leftover + "/tuja");
    EXPECT_EQ(remove_own_leftover_folders(folder_, "zeter-restavriranje-"), QStringList());
    EXPECT_EQ(test::tree_of(leftover + "/vpeta"), kept_mount);
    EXPECT_EQ(test::tree_of(leftover + "/tuja"), kept_foreign);
    EXPECT_FALSE(QFile::exists(leftover + "/kopija.mrk"));
    // Another user's leftover is not touched at all.
    const QString foreign = folder_ + "/zeter-restavriranje-c3";
    ASSERT_TRUE(write_leftover(foreign + "/kopija.mrk", "tuja"));
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), test::kMemberB, test::kMemberB), 0);
    const QStringList foreign_before = test::tree_of(foreign);
    EXPECT_EQ(remove_own_leftover_folders(folder_, "zeter-restavriranje-"), QStringList());
    EXPECT_EQ(test::tree_of(foreign), foreign_before);
}

// A folder reached by a link: followed where only this user may write the link's folder (as
// ever), refused where others may (a member could have swapped the folder for it), also
// with a trailing slash. A folder under the name stays.
TEST_F(LeftoverTrees, AFileIsRemovedThroughItsFolderReachedWithoutALinkWhereOthersWrite) {
    const QString shared = dir_.path() + "/skupna";
    ASSERT_TRUE(QDir().mkpath(shared + "/1/mapa"));
    ASSERT_TRUE(write_leftover(shared + "/1/dnevnik", "x"));
    ASSERT_TRUE(QFile::link(outside_, shared + "/povezava"));
    ASSERT_TRUE(QFile::link(outside_, dir_.path() + "/moja"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    const QStringList outside = test::tree_of(outside_);
    struct Case {
        const char* what;
        QString folder, name;
        bool gone;
    };
    const Case cases[] = {
        {"a link in a folder others may write", shared + "/povezava", "tajno", false},
        {"the same with a trailing slash", shared + "/povezava/", "tajno", false},
        {"a folder in it", shared + "/1", "mapa", false},
        {"a file of a folder in it", shared + "/1/", "dnevnik", true},
        {"a name not there", shared + "/1", "ni", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(remove_file_in(c.folder, c.name), c.gone);
        EXPECT_EQ(test::tree_of(outside_), outside);
    }
    EXPECT_TRUE(QFileInfo(shared + "/1/mapa").isDir());
    EXPECT_FALSE(QFileInfo::exists(shared + "/1/dnevnik"));
    // In this user's own folder a link is the user's own choice: followed.
    EXPECT_TRUE(remove_file_in(dir_.path() + "/moja", "tajno"));
    EXPECT_FALSE(QFileInfo::exists(outside_ + "/tajno"));
}

}  // namespace
}  // namespace zeter
