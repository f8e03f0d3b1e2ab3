// The archive names a version list may give and the program files found in any case.

#include "versions/version_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter::versions {
namespace {

// The extension counts in any letter case but must be the last one and have a name before it.
// Separators of both kinds are refused, and so are leading dots without a separator (..prog.zip)
// and the control characters 0x01, 0x0a and 0x7f.
TEST(VersionFiles, ArchiveNames) {
    for (const char* good : {"prog.zip", "PROG.ZIP", "a-b_c.Zip"}) EXPECT_TRUE(valid_archive_name(good)) << good;
    const QString refused[] = {"", ".zip", "prog.exe", "prog.zip.exe", "../prog.zip", "sub/prog.zip", "sub\\prog.zip",
                               "..prog.zip", QString("pro") + QChar(0x0a) + "g.zip", QString("pro") + QChar(0x7f) + "g.zip",
                               QString("pro") + QChar(0x01) + "g.zip"};
    for (const QString& bad : refused) EXPECT_FALSE(valid_archive_name(bad)) << bad.toStdString();
}

// The search ignores case but returns the spelling on disk, so PROG.EXE gives Prog.exe; no match
// gives an empty text.
TEST(VersionFiles, ProgramFilesInAnyCase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"Prog.exe", ".skrit.EXE"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("MAPA.EXE"));
    // A trailing slash on the folder must make no difference.
    for (const QString& folder : {dir.path(), dir.path() + "/"}) {
        EXPECT_EQ(find_file_any_case(folder, "PROG.EXE"), "Prog.exe");
        EXPECT_EQ(find_file_any_case(folder, "Prog.exe"), "Prog.exe");
        EXPECT_EQ(find_file_any_case(folder, ".SKRIT.exe"), ".skrit.EXE");
        EXPECT_EQ(find_file_any_case(folder, "mapa.exe"), "") << "a folder is no program";
        EXPECT_EQ(find_file_any_case(folder, "drugi.exe"), "");
    }
}

}  // namespace
}  // namespace zeter::versions
