/*
 * Pins how names and folders of company databases follow from the company state, the year and, for
 * another installation, its merko.ini. Two layouts run through the tests: with DBPath empty, files
 * are named like 2023_merko.fdb and lie in a folder per company; with DBPath set, one data folder
 * holds files like V0005_2023_PODATKI.FDB. The functions read the shared current_company() and
 * past_year_databases(), so the tests fill these before they call. Year 0 stands for the data year
 * and a negative one for no year. The company, attachments and documents functions return bare
 * file names; folders are worked out apart from them.
 */
#include "core/paths/database_names.h"

#include "core/paths/merko_ini.h"
#include "core/state/company_state.h"
#include "core/state/past_years.h"
#include "testsupport/qt_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The company state and the list of past years outlive a test, so SetUp clears both; a DBPath left
// by one test would switch the layout in the next.
class DatabaseNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        past_year_databases().clear();
        ASSERT_TRUE(dir_.isValid());
    }
    // A folder of another installation holding a merko.ini with these bytes.
    QString installation(const QString& name, const QByteArray& ini, const QString& file_name = "merko.ini") {
        const QString folder = dir_.path() + "/" + name;
        QDir().mkpath(folder);
        QFile f(folder + "/" + file_name);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
        // Leaving the function destroys f, which flushes and closes the file before the caller
        // reads it. The folder is returned without a trailing separator.
        return folder;
    }
    QTemporaryDir dir_{qEnvironmentVariable("ZETER_TEST_TMP", QDir::tempPath()) + "/names-XXXXXX"};
};

TEST_F(DatabaseNamesTest, NormalizeFileNames) {
    struct Case {
        const char* what;
        const char* db_path;  // empty: folder layout
        const char* ext;
        int podatki_leto;
        const char* name;
        int year;
        int company;
        const char* result;
    };
    // In the folder layout the year goes right before the file name, for merko and merko_priloge
    // but not for the other files, and is not doubled. The extension becomes dbExt in the case of
    // the old one, .GDB to .FDB; a dot in a folder's name is no extension. In the data folder the
    // names come out in upper case with the year after the company number, which has to match:
    // V0007 asked for company 5 gets no year.
    const Case cases[] = {
        {"past year", "", "fdb", 0, "merko.fdb", 2023, 0, "2023_merko.fdb"},
        {"year already there", "", "fdb", 0, "2023_merko.fdb", 2023, 0, "2023_merko.fdb"},
        {"extension case kept", "", "fdb", 0, "ZAVIZ.GDB", -1, 0, "ZAVIZ.FDB"},
        {"lower extension", "", "fdb", 0, "firme.gdb", -1, 0, "firme.fdb"},
        {"attachments", "", "fdb", 0, "merko_priloge.fdb", 2022, 0, "2022_merko_priloge.fdb"},
        {"documents have no years", "", "fdb", 0, "merko_dokumenti.fdb", 2022, 0, "merko_dokumenti.fdb"},
        {"other files neither", "", "fdb", 0, "firme.fdb", 2022, 0, "firme.fdb"},
        {"data year", "", "fdb", 2021, "merko.fdb", 0, 0, "2021_merko.fdb"},
        {"no year at all", "", "fdb", 0, "merko.fdb", 0, 0, "merko.fdb"},
        {"negative year", "", "fdb", 2021, "merko.gdb", -1, 0, "merko.fdb"},
        {"no extension", "", "fdb", 0, "merko", 2023, 0, "2023_merko.fdb"},
        {"dot in the folder", "", "fdb", 0, "C:\\Data.1\\merko", -1, 0, "C:\\Data.1\\merko.fdb"},
        {"year before the file name", "", "fdb", 0, "C:\\data\\merko.fdb", 2023, 0, "C:\\data\\2023_merko.fdb"},
        {"empty extension", "", "", 0, "merko.gdb", -1, 0, "merko.fdb"},
        {"data folder", "D:\\Baze\\", "fdb", 0, "v0005_podatki.gdb", 2023, 5, "V0005_2023_PODATKI.FDB"},
        {"data folder attachments", "D:\\Baze\\", "fdb", 0, "V0005_PRILOGE.FDB", 2023, 5, "V0005_2023_PRILOGE.FDB"},
        {"data folder year there", "D:\\Baze\\", "fdb", 0, "V0005_2023_PODATKI.FDB", 2023, 5,
         "V0005_2023_PODATKI.FDB"},
        {"selected company", "D:\\Baze\\", "fdb", 0, "V0005_PODATKI.FDB", 2023, 0, "V0005_2023_PODATKI.FDB"},
        {"another company's file", "D:\\Baze\\", "fdb", 0, "V0007_PODATKI.FDB", 2023, 5, "V0007_PODATKI.FDB"},
        {"data folder documents", "D:\\Baze\\", "fdb", 0, "V0005_DOKUMENTI.FDB", 2023, 5, "V0005_DOKUMENTI.FDB"},
        {"data folder no year", "D:\\Baze\\", "gdb", 0, "v0005_podatki.fdb", -1, 5, "V0005_PODATKI.GDB"},
        {"five-digit company", "D:\\Baze\\", "fdb", 0, "V12345_PODATKI.FDB", 2020, 12345, "V12345_2020_PODATKI.FDB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The state is shared, so a fresh start keeps one case's settings from reaching the next.
        reset_company_state();
        current_company().DBPath = c.db_path;
        current_company().dbExt = c.ext;
        current_company().podatki_leto = c.podatki_leto;
        // Rows with company 0 fall back to this one: "selected company" thus matches V0005 and
        // gets its year.
        current_company().izbrano_podjetje = 5;
        QString name = c.name;
        // The same rule has two forms, one that changes the name in place and one that returns it;
        // both must agree.
        normalize_database_file_name(name, c.year, c.company);
        EXPECT_EQ(name, QString(c.result));
        EXPECT_EQ(database_file_name(c.name, c.year, c.company), QString(c.result));
    }
    EXPECT_EQ(current_company().dbExt, "fdb");  // an empty extension becomes fdb and stays so
}

TEST_F(DatabaseNamesTest, CompanyAttachmentsAndDocumentsNames) {
    auto& cc = current_company();
    cc.izbrano_podjetje = 5;
    cc.dbExt = "fdb";
    EXPECT_EQ(company_database_path(-1), "merko.fdb");
    EXPECT_EQ(company_database_path(2023), "2023_merko.fdb");
    EXPECT_EQ(attachments_database_path(2022), "2022_merko_priloge.fdb");
    EXPECT_EQ(documents_database_path(), "merko_dokumenti.fdb");

    cc.DBPath = "D:\\Baze\\";
    // DBPath picks the V0005 form but is not part of the result: the caller gets a file name
    // without a folder.
    EXPECT_EQ(company_database_path(-1, 5), "V0005_PODATKI.FDB");
    EXPECT_EQ(company_database_path(2023, 5), "V0005_2023_PODATKI.FDB");
    EXPECT_EQ(company_database_path(-1), "V0005_PODATKI.FDB");
    // The company number is filled with zeros to four digits, 12 to V0012; longer numbers keep
    // their digits, as V12345 does above.
    EXPECT_EQ(company_database_path(-1, 12), "V0012_PODATKI.FDB");
    EXPECT_EQ(attachments_database_path(-1), "V0005_PRILOGE.FDB");
    EXPECT_EQ(documents_database_path(), "V0005_DOKUMENTI.FDB");
    cc.podjetje_priloge = 3;  // company 0 of attachments and documents
    EXPECT_EQ(attachments_database_path(2023), "V0003_2023_PRILOGE.FDB");
    EXPECT_EQ(documents_database_path(), "V0003_DOKUMENTI.FDB");
    // A company given outright wins over podjetje_priloge, which just replaces the default.
    EXPECT_EQ(documents_database_path(8), "V0008_DOKUMENTI.FDB");
}

TEST_F(DatabaseNamesTest, AnotherInstallationsMerkoIniDecidesTheName) {
    auto& cc = current_company();
    cc.izbrano_podjetje = 5;
    cc.dbExt = "fdb";
    cc.exe_dir = dir_.path() + "/program/";
    // Windows-1250, Windows line ends, keys in any case, blanks and quotes.
    const QString other = installation(
        "druga", "[Ostalo]\r\nDBPath=X:\\napacno\r\n[params]\r\n  dbpath = \"D:\\Baze\\\" \r\nDbExt=gdb\r\n"
                 "Naziv=\xC8" "ebelarstvo \x8A\x9E\r\n");
    // Layout and extension both come from the other merko.ini: the current state has no DBPath and
    // says fdb, yet the result is a data-folder name ending in GDB.
    EXPECT_EQ(company_database_path(-1, 5, other), "V0005_PODATKI.GDB");
    EXPECT_EQ(company_database_path(2023, 5, other), "V0005_2023_PODATKI.GDB");
    EXPECT_EQ(read_ini_value(merko_ini_file(other), "NAZIV"), "Čebelarstvo Šž");

    // The installation's own folders are never read from their merko.ini.
    const QString own = installation("program", "[PARAMS]\r\nDBPath=D:\\Baze\\\r\n");
    // The file sets DBPath, but the state in memory has none, so the folder layout holds. exe_dir
    // ends in a slash and this path does not; they still count as the same folder.
    EXPECT_EQ(company_database_path(-1, 5, own), "merko.fdb");
    EXPECT_EQ(company_database_path(-1, 5, own.toUpper() + "/"), "merko.fdb");  // compared without case
    // A folder without merko.ini, a missing one, or one that is no local folder: own rules.
    QDir().mkpath(dir_.path() + "/prazna");
    EXPECT_EQ(company_database_path(2023, 5, dir_.path() + "/prazna"), "2023_merko.fdb");
    EXPECT_EQ(company_database_path(2023, 5, dir_.path() + "/ni"), "2023_merko.fdb");
    EXPECT_EQ(company_database_path(2023, 5, "\\\\srv\\merko\\"), "2023_merko.fdb");
    // A merko.ini without DBPath: folder layout with its extension.
    const QString folder_layout = installation("tretja", "[PARAMS]\nDBEXT=.GDB\n", "MERKO.INI");
    EXPECT_EQ(company_database_path(2023, 5, folder_layout), "2023_merko.GDB");
}

TEST_F(DatabaseNamesTest, IniReading) {
    // 0xC8 would open a two-byte UTF-8 sequence, but 0xE8 cannot continue one, so the bytes are
    // taken as Windows-1250.
    EXPECT_EQ(decode_ini_bytes("a=\xC8\xE8"), "a=Čč");            // Windows-1250
    EXPECT_EQ(decode_ini_bytes("a=\xC4\x8C\xC4\x8D"), "a=Čč");    // UTF-8
    EXPECT_EQ(decode_ini_bytes("\xEF\xBB\xBF" "a=b"), "a=b");     // UTF-8 with a mark
    // The length is given because the text holds zero bytes. After the mark FF FE the low byte
    // comes first, so 0C 01 is 0x010C, the letter Č.
    EXPECT_EQ(decode_ini_bytes(QByteArray("\xFF\xFE" "a\0=\0\x0C\x01", 8)), "a=Č");  // UTF-16
    EXPECT_EQ(decode_ini_bytes("a=\xC4"), "a=Ä");  // a lone lead byte at the end is not UTF-8

    // Holds the awkward forms together: a comment line, blanks around key and value, a key given
    // twice in different case, an empty value, quotes, and a key that stands in another section.
    const QString text = "; komentar\n[PARAMS]\nMap = srv: \nmap=drugi\nPrazno=\nNavedek='x y'\n[Drugo]\nX=1\n";
    EXPECT_EQ(ini_value(text, "params", "MAP"), "srv:");  // the first one wins
    // A key with nothing after it gives an empty string, while a missing one gives nullopt, so
    // callers can tell the two apart.
    EXPECT_EQ(ini_value(text, "PARAMS", "Prazno"), "");
    EXPECT_EQ(ini_value(text, "PARAMS", "Navedek"), "x y");
    EXPECT_EQ(ini_value(text, "PARAMS", "X"), std::nullopt);
    EXPECT_EQ(ini_value(text, "Drugo", "X"), "1");
    // A key before the first section header belongs to no section and is not found.
    EXPECT_EQ(ini_value("X=1\n", "PARAMS", "X"), std::nullopt);
    EXPECT_EQ(ini_value("", "PARAMS", "X"), std::nullopt);
    // read_ini_value gives an empty string even for a missing file, so the difference between
    // empty and missing is lost here.
    EXPECT_EQ(read_ini_value(dir_.path() + "/ni.ini", "Map"), "");
}

TEST_F(DatabaseNamesTest, DatabaseFolder) {
    auto& cc = current_company();
    cc.izbrano_podjetje = 5;
    cc.exe_dir = "C:\\Merko\\";
    cc.ServerPath = "C:\\Merko\\";
    EXPECT_EQ(database_folder(), "C:\\Merko\\5\\");
    EXPECT_EQ(database_folder(7), "C:\\Merko\\7\\");
    // A negative company leaves out the company folder, where 0 would mean the selected one.
    EXPECT_EQ(database_folder(-1), "C:\\Merko\\");
    cc.ServerPath = "C:\\Merko";  // a missing delimiter is supplied
    EXPECT_EQ(database_folder(), "C:\\Merko\\5\\");

    // The installation's own folder: its DBPath, else its map, else the folder itself.
    EXPECT_EQ(database_folder(0, "c:\\merko"), "c:\\merko\\5\\");
    cc.map = "srv:";
    EXPECT_EQ(database_folder(0, "C:\\Merko\\"), "srv:\\Merko\\5\\");
    cc.DBPath = "srv:D:\\Baze";
    // DBPath wins over the map set above and gets no company folder, since that layout keeps the
    // companies' files together.
    EXPECT_EQ(database_folder(0, "C:\\Merko\\"), "srv:D:\\Baze\\");
    EXPECT_EQ(database_folder(), "C:\\Merko\\");  // data-folder layout: ServerPath alone

    // The delimiter now is a slash, also for the one added after the company number.
    cc.linux = true;
    cc.DBPath.clear();
    cc.map.clear();
    cc.ServerPath = "/srv/merko/";
    EXPECT_EQ(database_folder(), "/srv/merko/5/");
}

TEST_F(DatabaseNamesTest, DatabaseFolderOfAnotherInstallation) {
    auto& cc = current_company();
    cc.izbrano_podjetje = 5;
    cc.linux = true;
    cc.exe_dir = "/opt/zeter/";
    // DBPath wins over Map, so ne: must not show up. With linux set, its backslashes are turned
    // into slashes.
    const QString with_db = installation("a", "[PARAMS]\nDBPath=srv:D:\\Baze\nMap=ne:\n");
    EXPECT_EQ(database_folder(0, with_db), "srv:D:/Baze/");
    // An empty DBPath counts as not set, so the map is used; the folder has no drive to replace,
    // and srv: simply goes in front.
    const QString with_map = installation("b", "[PARAMS]\nDBPath=\nMap=srv:\n");
    EXPECT_EQ(database_folder(0, with_map), "srv:" + with_map + "/5/");
    const QString bare = installation("c", "[PARAMS]\n");
    EXPECT_EQ(database_folder(0, bare), bare + "/5/");
    // Without a merko.ini: the folder in server form, with the company folder unless the
    // installation keeps all databases in one folder.
    QDir().mkpath(dir_.path() + "/d");
    EXPECT_EQ(database_folder(0, dir_.path() + "/d"), dir_.path() + "/d/5/");
    // The current installation's DBPath decides just the layout here: the company folder goes
    // away, but /baze/ itself does not appear in the result.
    cc.DBPath = "/baze/";
    EXPECT_EQ(database_folder(0, dir_.path() + "/d"), dir_.path() + "/d/");
}

TEST_F(DatabaseNamesTest, PastYearPath) {
    auto& cc = current_company();
    cc.DBPath = "D:\\Baze\\";
    cc.DBPath2 = "E:\\Arhiv\\";
    cc.dbExt = "fdb";
    // 2023 and 2022 differ in the last flag alone, and that flag sends 2023 to DBPath2 while 2022
    // belongs in DBPath.
    past_year_databases() = {{0, false, false, false, true}, {2023, true, false, false, true}, {2022, true, false, false, false}};
    struct Case {
        const char* path;
        int year;
        const char* result;
    };
    const Case cases[] = {
        {"D:\\Baze\\V0005_2023_PODATKI.FDB", 2023, "E:\\Arhiv\\V0005_2023_PODATKI.FDB"},
        {"srv:d:\\baze\\V0005_2023_PRILOGE.FDB", 2023, "srv:E:\\Arhiv\\V0005_2023_PRILOGE.FDB"},
        {"E:\\Arhiv\\V0005_2023_PODATKI.FDB", 2023, "E:\\Arhiv\\V0005_2023_PODATKI.FDB"},
        {"E:\\Arhiv\\V0005_2022_PODATKI.FDB", 2022, "D:\\Baze\\V0005_2022_PODATKI.FDB"},
        {"D:\\Baze\\V0005_2022_PODATKI.FDB", 2022, "D:\\Baze\\V0005_2022_PODATKI.FDB"},
        {"e:\\arhiv\\V0005_2021_PRILOGE.FDB", 2021, "D:\\Baze\\V0005_2021_PRILOGE.FDB"},  // year not listed
        {"D:\\Baze\\V0005_2021_PODATKI.FDB", 2021, "D:\\Baze\\V0005_2021_PODATKI.FDB"},
        {"E:\\Arhiv\\ZAVIZ.FDB", 2023, "D:\\Baze\\ZAVIZ.FDB"},  // any other file goes back
        {"E:\\Arhiv\\V0005_2023_PODATKI.GDB", 2023, "D:\\Baze\\V0005_2023_PODATKI.GDB"},
        {"D:\\Baze\\V0005_2023_PODATKI.FDB", -1, "D:\\Baze\\V0005_2023_PODATKI.FDB"},
        {"", 2023, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(past_year_path(c.path, c.year), QString(c.result));
    }
    // Year 0 is the data year; the first entry (the current year) is never looked at.
    cc.podatki_leto = 2023;
    EXPECT_EQ(past_year_path("D:\\Baze\\V0005_2023_PODATKI.FDB"), "E:\\Arhiv\\V0005_2023_PODATKI.FDB");
    // The one entry left names 2023 with the flag set, but it stands first and so moves nothing.
    past_year_databases() = {{2023, false, false, false, true}};
    EXPECT_EQ(past_year_path("D:\\Baze\\V0005_2023_PODATKI.FDB"), "D:\\Baze\\V0005_2023_PODATKI.FDB");
    cc.podatki_leto = 0;
    // With no data year there is no year to go by, and the path stays where it is, even in the
    // second folder.
    EXPECT_EQ(past_year_path("E:\\Arhiv\\V0005_2023_PODATKI.FDB"), "E:\\Arhiv\\V0005_2023_PODATKI.FDB");
    // Without a second folder nothing moves.
    cc.DBPath2.clear();
    EXPECT_EQ(past_year_path("D:\\Baze\\V0005_2023_PODATKI.FDB", 2023), "D:\\Baze\\V0005_2023_PODATKI.FDB");
}

}  // namespace
}  // namespace zeter
