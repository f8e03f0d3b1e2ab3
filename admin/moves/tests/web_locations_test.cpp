// The locations the web programs keep of the company databases: how a location tells
// its base folder and company, and the rows of a moved company corrected in a web
// database.
#include "admin/moves/web_locations.h"

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// A location names its company either by a numbered folder before MERKO.FDB, in any letter case,
// or by a file name such as V0012_PODATKI.FDB, where a year may follow the number. The base folder
// keeps its letter case and, when a number is found, its last separator.
TEST(WebLocations, BaseFolderAndNumberOfOldAndNewNames) {
    struct Case {
        const char* location;
        const char* base;
        int number;
    };
    // Number 0 means that no company was recognised. The base folder alone does not tell this: the
    // folder x and the file X0012_PODATKI.FDB both give a base that is not empty together with
    // number 0.
    const Case cases[] = {
        {"D:\\Merko\\12\\MERKO.FDB", "D:\\Merko\\", 12},
        {"d:\\merko\\7\\merko.fdb", "d:\\merko\\", 7},
        {"D:\\MerkoDB\\V0012_PODATKI.FDB", "D:\\MerkoDB\\", 12},
        {"srv:/data/MerkoDB/V0007_2019_PODATKI.FDB", "srv:/data/MerkoDB/", 7},
        {"MERKO.FDB", "", 0},             // no folder before it
        {"D:\\Merko\\x\\MERKO.FDB", "D:\\Merko\\x", 0},
        {"D:\\Merko\\12\\DRUGO.FDB", "", 0},
        {"D:\\MerkoDB\\X0012_PODATKI.FDB", "D:\\MerkoDB\\", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(location_base_folder(c.location), QString(c.base)) << c.location;
        EXPECT_EQ(location_company_number(c.location), c.number) << c.location;
    }
    // A leading number, with or without brackets, is replaced and the blanks are tidied. A name
    // without a number stays as it is, and so does any name when the new number is 0.
    EXPECT_EQ(renumber_company_name(15, " (12) Kovinar "), "(15) Kovinar");
    EXPECT_EQ(renumber_company_name(15, "Kovinar"), "Kovinar");
    EXPECT_EQ(renumber_company_name(15, "12 Kovinar"), "(15) Kovinar");
    EXPECT_EQ(renumber_company_name(0, "(12) Kovinar"), "(12) Kovinar");
    EXPECT_EQ(renumber_company_name(15, "(1)x"), "(15) x");
}

TEST(WebLocations, OnlyTheMovedCompanysRowsUnderTheBaseFolderChange) {
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    reset_company_state();
    init_database_logins();
    // This login must be set before the update, because the corrected rows receive it in place of
    // their X and Y.
    database_login(TUporabnik::Merko) = {"MERKO", "Mrk-9fq2"};
    test::TempDatabase web;
    web.exec("create table UPORABNIK_BAZE_PRAVICE (ID_UPORABNIK integer, ID_BAZE integer, LOKACIJA varchar(200), "
             "NAZIV varchar(80), BAZAUPORABNIK varchar(30), BAZAGESLO varchar(30))");
    // The four rows are the moved company, another company under the same base, the same number
    // under another base, and the moved company again in lower case with no number in its name.
    // Only the first and the last may change, hence the expected 2.
    web.exec("insert into UPORABNIK_BAZE_PRAVICE values (1, 1, 'D:\\Merko\\12\\MERKO.FDB', '(12) Kovinar', 'X', 'Y')");
    web.exec("insert into UPORABNIK_BAZE_PRAVICE values (1, 2, 'D:\\Merko\\13\\MERKO.FDB', '(13) Drugo', 'X', 'Y')");
    web.exec("insert into UPORABNIK_BAZE_PRAVICE values (2, 1, 'E:\\Drugje\\12\\MERKO.FDB', '(12) Tuje', 'X', 'Y')");
    web.exec("insert into UPORABNIK_BAZE_PRAVICE values (3, 4, 'd:\\merko\\12\\merko.fdb', 'Kovinar', 'X', 'Y')");
    WebDatabaseSettings s;
    s.path = web.path();
    s.local_base = "D:\\Merko\\";
    s.user = "SYSDBA";
    EXPECT_EQ(update_web_locations_for_company(s, "D:\\Merko\\", 12, 15), 2);
    db::Query q;
    q.set_connection(&web.connection());
    // The order by user and base returns the rows in the order they were inserted, which the
    // expected list relies on.
    q.set_sql("select LOKACIJA, NAZIV, BAZAUPORABNIK, BAZAGESLO from UPORABNIK_BAZE_PRAVICE order by ID_UPORABNIK, ID_BAZE");
    q.open();
    QStringList rows;
    for (q.first(); !q.eof(); q.next())
        rows << QStringList{q.field(0).as_string(), q.field(1).as_string(), q.field(2).as_string(), q.field(3).as_string()}.join("|");
    // The last row keeps its lower case path and its name without a number; only the folder 12 and
    // the login change.
    EXPECT_EQ(rows, QStringList({"D:\\Merko\\15\\MERKO.FDB|(15) Kovinar|MERKO|Mrk-9fq2",
                                 "D:\\Merko\\13\\MERKO.FDB|(13) Drugo|X|Y", "E:\\Drugje\\12\\MERKO.FDB|(12) Tuje|X|Y",
                                 "d:\\merko\\15\\merko.fdb|Kovinar|MERKO|Mrk-9fq2"}));
    // Unreachable: told, nothing counted.
    s.path = web.folder() + "/ni.fdb";
    // The result -1 keeps a failed connection apart from 0, an update that found no rows.
    EXPECT_EQ(update_web_locations_for_company(s, "D:\\Merko\\", 12, 15), -1);
    EXPECT_TRUE(ui->last_message().text.startsWith("Priklop na WebMerko bazo ni uspel!")) << ui->last_message().text.toStdString();
    reset_company_state();
}

}  // namespace
}  // namespace zeter
