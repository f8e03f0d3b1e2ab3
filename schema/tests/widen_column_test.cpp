// Widening CHAR columns on real databases: the data, the collation and the views that
// use the column stay; a dependency that cannot be dropped stops it with the message.
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/state/table_definitions.h"
#include "schema/create_tables.h"
#include "schema/widen_column.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include "metadata_extract.h"

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

// Each test starts from its own temporary database with one table, one row of non-ASCII text and a
// view on NAZIV. ui_ records the messages that are shown, so a test can check their wording or
// that there were none.
class WidenColumn : public ::testing::Test {
protected:
    void SetUp() override {
        // C20 and C12 are the lengths the tests widen from. The last list gives the indexes:
        // KUPEC0, unique on SIFRA, and KUPEC1 on NAZIV, as the DDL checks expect.
        defs_.dodaj("KUPEC", false, {"SIFRA:I", "NAZIV:C20", "KRAJ:C12"}, {"SIFRA", "NAZIV"});
        company_.emplace(db_, defs_);
        ASSERT_TRUE(kreiraj_vse(defs_).ok());
        db_.exec(QString::fromUtf8("INSERT INTO KUPEC VALUES (1, 'Čebelar Žan', 'Šentjur')"));
        db_.exec("CREATE VIEW V_KUPEC AS SELECT SIFRA, NAZIV FROM KUPEC");
    }
    // Ends the guard while ui_ still exists; left to member destruction, ui_ would go first
    // because it is declared last.
    void TearDown() override { company_.reset(); }
    // The extractor reads the database by its path, so the fixture's own connection is closed
    // meanwhile and opened again for the queries that follow.
    QString ddl() {
        db_.connection().close();
        const QString text = test::extract_metadata(db_.path());
        db_.connection().open();
        return text;
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
};

TEST_F(WidenColumn, KeepsDataViewsAndCollation) {
    EXPECT_EQ(polje_dolzina(defs_, "KUPEC", "NAZIV"), 20);
    EXPECT_TRUE(zamenjaj_polje(defs_, "KUPEC", "NAZIV", 40, true, true));
    EXPECT_EQ(polje_dolzina(defs_, "KUPEC", "NAZIV"), 40);
    // No domain of 33 characters: the plain type, still in the suite's collation.
    EXPECT_TRUE(zamenjaj_polje(defs_, "KUPEC", "KRAJ", 33));
    const QString text = ddl();
    EXPECT_TRUE(text.contains("CREATE TABLE KUPEC (SIFRA MJ_INTEGER, NAZIV MJ_CHAR_40, KRAJ CHAR(33) CHARACTER SET "
                              "WIN1250 COLLATE PXW_SLOV);"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("CREATE VIEW V_KUPEC (SIFRA, NAZIV) AS SELECT SIFRA, NAZIV FROM KUPEC"));
    EXPECT_TRUE(text.contains("CREATE UNIQUE INDEX KUPEC0 ON KUPEC (SIFRA);"));
    EXPECT_TRUE(text.contains("CREATE INDEX KUPEC1 ON KUPEC (NAZIV);"));
    EXPECT_EQ(db_.query("SELECT NAZIV FROM V_KUPEC")->field(0).as_string().trimmed(), QString::fromUtf8("Čebelar Žan"));
    EXPECT_TRUE(ui_->messages().empty());

    // Not longer than now: nothing happens.
    EXPECT_TRUE(zamenjaj_polje(defs_, "KUPEC", "NAZIV", 30));
    EXPECT_EQ(polje_dolzina(defs_, "KUPEC", "NAZIV"), 40);
    EXPECT_FALSE(zamenjaj_polje(defs_, "NI_TABELE", "NAZIV", 30));
}

TEST_F(WidenColumn, DependentsAreDroppedOnRequestAndOneThatStaysStopsIt) {
    db_.exec("CREATE VIEW V_VRH AS SELECT NAZIV FROM V_KUPEC");
    // V_VRH reads V_KUPEC, so V_KUPEC cannot be dropped and is still found by the second look at
    // the dependencies. No ALTER runs and the length stays 20.
    EXPECT_FALSE(zamenjaj_polje(defs_, "KUPEC", "NAZIV", 40, false, false, {}, true));
    EXPECT_EQ(polje_dolzina(defs_, "KUPEC", "NAZIV"), 20);
    // Exactly one message: the failed DROP VIEW must not add its own.
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->messages()[0].text.trimmed(),
              "Polje \"NAZIV\"\r\n iz tabele \"KUPEC\"\r\n ima relacijo v V_KUPEC!");

    db_.exec("DROP VIEW V_VRH");
    EXPECT_TRUE(zamenjaj_polje(defs_, "KUPEC", "NAZIV", 40, false, false, {}, true));
    EXPECT_EQ(polje_dolzina(defs_, "KUPEC", "NAZIV"), 40);
    // The dropped view is not created again by the widening.
    EXPECT_FALSE(ddl().contains("V_KUPEC"));
}

TEST_F(WidenColumn, ReadAccessForPublic) {
    // The lower-case name also covers the conversion to upper case, since the catalogue query
    // looks for KUPEC.
    servis_nastavi_read_only_user(defs_, "kupec");
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'PUBLIC' AND RDB$RELATION_NAME = "
                        "'KUPEC' AND RDB$PRIVILEGE = 'S'")
                  ->field(0)
                  .as_integer(),
              1);
    EXPECT_TRUE(ui_->messages().empty());
}

}  // namespace
}  // namespace zeter
