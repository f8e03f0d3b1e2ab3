// The used-codes search over RELACIJE, and the list of past-year databases from a folder
// scan and from probing year by year.
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/lookups/past_year_search.h"
#include "core/lookups/used_codes.h"
#include "core/state/company_state.h"
#include "core/state/past_years.h"
#include "core/state/table_definitions.h"

#include "testsupport/company_database.h"
#include "testsupport/parameter_store.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Checks two searches on real databases. The used-codes search reads from RELACIJE which document
// columns refer to a code table, gathers the codes found there into a new table whose name starts
// with Q, and returns that name, or an empty text when there is no result. The past-years search
// works out the last closed year from the log, settings or the date, then fills the global list:
// entry 0 has year 0, and the past years follow, latest first. That list and the last closed year
// outlive a search, so the tests clear them where a fresh result is needed.
class UsedCodes : public ::testing::Test {
protected:
    void SetUp() override {
        // The statements run in this order, tables before rows. The relations cover the odd cases
        // on purpose: a table that does not exist, a blank text, a text of $1, a date code and an
        // empty code table.
        for (const char* sql : {
                 "CREATE TABLE RELACIJE (IME_SIFRANTA VARCHAR(40), IME_TABELE VARCHAR(40), "
                 "TABELA_IME_POLJA VARCHAR(40), TEKST_ZA_OBVESTILO VARCHAR(80))",
                 "CREATE TABLE SIF (SIFRA INTEGER, NAZIV VARCHAR(20))",
                 "CREATE TABLE SIFT (SIFRA CHAR(4), NAZIV VARCHAR(20))",
                 "CREATE TABLE SIFD (SIFRA DATE)",
                 "CREATE TABLE PRAZEN (SIFRA INTEGER)",
                 "CREATE TABLE DOK1 (ID INTEGER, PARTNER INTEGER, ART CHAR(4))",
                 "CREATE TABLE DOK2 (PARTNER2 INTEGER)",
                 "CREATE TABLE DOK3 (P INTEGER)",
                 "INSERT INTO SIF VALUES (1, 'a')", "INSERT INTO SIF VALUES (2, 'b')", "INSERT INTO SIF VALUES (3, 'c')",
                 "INSERT INTO SIF VALUES (4, 'd')", "INSERT INTO SIFT VALUES ('A1', 'x')",
                 "INSERT INTO SIFD VALUES ('01.01.2024')",
                 "INSERT INTO DOK1 VALUES (1, 1, 'A1')", "INSERT INTO DOK1 VALUES (2, 1, ' ')",
                 "INSERT INTO DOK1 VALUES (3, 0, 'B2')", "INSERT INTO DOK2 VALUES (2)", "INSERT INTO DOK2 VALUES (1)",
                 "INSERT INTO DOK3 VALUES (4)",
                 "INSERT INTO RELACIJE VALUES ('SIF', 'DOK1', 'PARTNER', 'Partner je uporabljen')",
                 "INSERT INTO RELACIJE VALUES ('SIF', 'DOK2', 'PARTNER2', 'Uporabljen')",
                 "INSERT INTO RELACIJE VALUES ('SIF', 'DOK3', 'P', '$1')",
                 "INSERT INTO RELACIJE VALUES ('SIF', 'NIKJER', 'X', 'Tabele ni')",
                 "INSERT INTO RELACIJE VALUES ('SIF', 'DOK1', 'ID', ' ')",
                 "INSERT INTO RELACIJE VALUES ('SIFT', 'DOK1', 'ART', 'Artikel')",
                 "INSERT INTO RELACIJE VALUES ('SIFD', 'DOK1', 'ID', 'Datum')",
                 "INSERT INTO RELACIJE VALUES ('PRAZEN', 'DOK1', 'ID', 'Prazen')",
             })
            db_.exec(sql);
    }
    // Reads the codes sorted and keeps duplicates, since how often a code appears is part of what
    // is checked.
    QList<QVariant> codes(const QString& table) {
        auto q = db_.query("SELECT SIFRA FROM " + table + " ORDER BY SIFRA");
        QList<QVariant> out;
        for (; !q->eof(); q->next()) out << q->field(0).value();
        return out;
    }
    qint64 count(const QString& sql) { return db_.query(sql)->field(0).as_integer(); }
    // The fixture creates no table starting with Q, so this counts the result tables still in the
    // database.
    qint64 result_tables() {
        return count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'Q'");
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    test::RecordingUiGuard ui_;
    // Declared last because it takes the database and the definitions: members are built in this
    // order and destroyed in reverse.
    test::CompanyDatabaseGuard company_{db_, defs_};
};

TEST_F(UsedCodes, CodesOfEveryReferencingTableOncePerTable) {
    const QString result = used_codes_search("SIF", "SIFRA", {}, db_.connection_name(), false);
    ASSERT_TRUE(result.startsWith('Q')) << result.toStdString();
    // DOK1 holds the 1 twice but gives it once; DOK2 gives it again, hence two. Code 3 is used
    // nowhere. The relation to the missing table NIKJER does not stop the search.
    EXPECT_EQ(codes(result), (QList<QVariant>{1, 1, 2, 4}));  // 0 left out; the blank-text relation skipped
    // The result table carries an index named after it with a 0 added.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = '" + result + "0'"), 1);
    EXPECT_TRUE(ui_->messages().empty());

    // The code table's name may be in lower case. Naming DOK2 leaves its codes out. With the last
    // argument true the 4 from DOK3, whose relation text is $1, is missing too, so only the 1 of
    // DOK1 remains.
    const QString without = used_codes_search("sif", "SIFRA", {"DOK2"}, db_.connection_name(), true, true);
    ASSERT_FALSE(without.isEmpty()) << ui_->messages().size();
    EXPECT_EQ(codes(without), QList<QVariant>{1});
    ASSERT_FALSE(ui_->splashes().empty());
    EXPECT_EQ(ui_->last_splash().text, QString::fromUtf8("Iskanje uporabljenih šifer po tabelah..."));
    EXPECT_EQ(ui_->last_splash().cancel_caption, "&Prekinitev");
    EXPECT_TRUE(ui_->last_splash().texts2.contains("Tabela: DOK1"));

    const QString text = collect_used_codes("SIFT", "SIFRA", db_.connection_name());
    ASSERT_FALSE(text.isEmpty());
    // The blank ART is left out as the 0 was above. B2 is returned although SIFT has no such code:
    // the codes come from the documents and are not compared with the code table.
    EXPECT_EQ(codes(text), (QList<QVariant>{"A1", "B2"}));
    // A fixed text of the code's length plus one.
    EXPECT_EQ(count("SELECT F.RDB$FIELD_TYPE * 100 + F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                    "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = '" + text + "'"),
              14 * 100 + 5);
}

TEST_F(UsedCodes, NothingToSearchLeavesNoTable) {
    // Five reasons for an empty result without a message: no name, a code table without rows, a
    // date as code, and a table with no relation, the last one made here.
    EXPECT_EQ(used_codes_search("", "SIFRA", {}, db_.connection_name(), false), "");
    EXPECT_EQ(used_codes_search("PRAZEN", "SIFRA", {}, db_.connection_name(), false), "");
    EXPECT_EQ(used_codes_search("SIFD", "SIFRA", {}, db_.connection_name(), false), "");
    db_.exec("CREATE TABLE SIF2 (SIFRA INTEGER)");
    db_.exec("INSERT INTO SIF2 VALUES (1)");
    EXPECT_EQ(used_codes_search("SIF2", "SIFRA", {}, db_.connection_name(), false), "");
    EXPECT_EQ(result_tables(), 0);
    EXPECT_TRUE(ui_->messages().empty());

    // One character more than the 40 that IME_SIFRANTA can hold.
    const QString long_name(41, 'A');
    EXPECT_EQ(used_codes_search(long_name, "SIFRA", {}, db_.connection_name(), false), "");
    EXPECT_EQ(used_codes_search("NIKJER", "SIFRA", {}, db_.connection_name(), false), "");
    EXPECT_EQ(used_codes_search("SIF; DROP TABLE SIF", "SIFRA", {}, db_.connection_name(), false), "");
    // These three do tell the user, one box each. The ASSERT also protects the indexing below; the
    // box for the name with a semicolon is only counted.
    ASSERT_EQ(ui_->messages().size(), 3u);
    EXPECT_TRUE(ui_->messages()[0].text.startsWith(QString::fromUtf8("Ime šifranta: ") + long_name +
                                                   QString::fromUtf8(" ima več kot 40 znakov!")));
    EXPECT_TRUE(ui_->messages()[1].text.startsWith(QString::fromUtf8("Šifrant: NIKJER ne obstaja!")));
}

TEST_F(UsedCodes, CancelOrAFailingRelationDropsTheResult) {
    // From here on the recording UI presses the cancel button whenever events are handled, so the
    // search with a splash ends early and must drop the table it had begun.
    ui_->click_cancel_on_events(true);
    EXPECT_EQ(used_codes_search("SIF", "SIFRA", {}, db_.connection_name(), true), "");
    EXPECT_EQ(result_tables(), 0);

    // A missing column, unlike a missing table, fails the whole search: the codes of the good
    // relations are dropped too. This call shows no splash, and the message proves that the
    // statement's error ended it.
    db_.exec("INSERT INTO RELACIJE VALUES ('SIF', 'DOK2', 'NI_STOLPCA', 'Napacen stolpec')");
    EXPECT_EQ(used_codes_search("SIF", "SIFRA", {}, db_.connection_name(), false), "");
    EXPECT_EQ(result_tables(), 0);
    EXPECT_FALSE(ui_->messages().empty());  // the statement's error
}

// ---- past years ---------------------------------------------------------------------------

TEST(ClosedYearFromLog, SifraThenTheNumbersOfOpis) {
    struct Case {
        const char* sifra;
        const char* opis;
        int year;
    };
    // SIFRA decides when it holds a year. A 0, an empty text or a word passes the choice to OPIS,
    // where the latest year wins wherever it stands: 1999, 2005 and 2003 give 2005. Without any
    // number the answer is 0.
    const Case cases[] = {{"2023", "", 2023},
                          {"", "Zaključek leta 2022", 2022},
                          {"0", "Zaklj. 2021 in 2022.", 2022},
                          {"", "zakljucek", 0},
                          {"", "Zaključek 1999", 1999},
                          {"x", "leto 1999, 2005 in 2003", 2005}};
    for (const Case& c : cases)
        EXPECT_EQ(closed_year_from_log_row(c.sifra, QString::fromUtf8(c.opis)), c.year) << c.opis;
}

// Sets up a company whose data folder holds files named by year, and an empty closing log. The
// folder scan goes by names alone, so empty files are enough for it.
class PastYears : public ::testing::Test {
protected:
    void SetUp() override {
        // A search leaves a filled list untouched, so entries from an earlier test would hide the
        // result of this one.
        past_year_databases().clear();
        last_closed_year() = 0;
        TPodatkiPodjetja& cc = current_company();
        cc.linux = true;
        cc.data_dir = folder_.path();
        cc.ime_programa = "FAKT";
        cc.RegKeyName = "NIRB";
        cc.DatotekeImeProg = "NI";
        cc.izbrano_podjetje = 5;
        database_login(TUporabnik::Merko) = {"SYSDBA", ""};
        db_.exec("CREATE TABLE LOGDAT (IME_PROGRAMA VARCHAR(10), OPRAVILO VARCHAR(10), SIFRA VARCHAR(20), "
                 "OPIS VARCHAR(80))");
        // Only 2021 and 2023 should be listed. The rest tests the filter: the current database,
        // the attachment files, a year too far back and names with another ending.
        for (const char* f : {"2021_merko.fdb", "2023_merko.fdb", "merko.fdb", "merko_priloge.fdb",
                              "2023_merko_priloge.fdb", "1999_merko.fdb", "2022_merko.txt", "readme.txt"})
            touch(folder_.path() + "/" + f);
    }
    void TearDown() override {
        past_year_databases().clear();
        set_main_connection(nullptr);
    }
    // A void function because ASSERT_TRUE returns from the function it stands in; a failure leaves
    // touch, not SetUp.
    static void touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Starts at 1 to pass over entry 0, which stands for no past year.
    QList<int> years() const {
        QList<int> out;
        for (std::size_t i = 1; i < past_year_databases().size(); ++i) out << past_year_databases()[i].Leto;
        return out;
    }
    // Empties the list first, as otherwise nothing would be searched. The fixed day, 1 June 2025,
    // keeps the year arithmetic independent of the clock. The last closed year is not reset here;
    // a test that needs it fresh sets it to 0.
    bool search(bool check_attachments = false, bool all_years = false) {
        past_year_databases().clear();
        return find_past_year_databases_on(QDate(2025, 6, 1), 0, {}, check_attachments, all_years);
    }

    test::TempDatabase db_;
    QTemporaryDir folder_;
    TDatoteke defs_;
    test::RecordingUiGuard ui_;
    test::CompanyDatabaseGuard company_{db_, defs_};
};

TEST_F(PastYears, FolderScanListsClosedYearsLatestFirst) {
    // The rows of the log are matched by the program name NI set in SetUp.
    db_.exec("INSERT INTO LOGDAT VALUES ('NI', '1', '2023', 'ZAKLJUCEK LETA')");
    db_.exec("INSERT INTO LOGDAT VALUES ('XX', '1', '2024', 'ZAKLJUCEK LETA')");  // another program's
    ASSERT_TRUE(search(true));
    EXPECT_EQ(last_closed_year(), 2023);
    EXPECT_EQ(years(), (QList<int>{2023, 2021}));
    const auto& list = past_year_databases();
    EXPECT_EQ(list[0].Leto, 0);
    // The attachment flags follow the files: merko_priloge.fdb for entry 0, one for 2023, none for
    // 2021.
    EXPECT_TRUE(list[0].OkBazaPriloge);
    EXPECT_TRUE(list[1].OkBazaPriloge);
    EXPECT_FALSE(list[2].OkBazaPriloge);
    EXPECT_FALSE(list[1].OkDbPath2);

    // A list that holds entries is left alone.
    past_year_databases().resize(1);
    // A year that no search would produce, so finding it again proves that the call returned
    // early, and with true.
    past_year_databases()[0].Leto = 77;
    EXPECT_TRUE(find_past_year_databases_on(QDate(2025, 6, 1), 0, {}, false, false));
    EXPECT_EQ(past_year_databases()[0].Leto, 77);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(PastYears, YearsAfterTheLastClosedOneAreLeftOutButPublished) {
    db_.exec(QString::fromUtf8("INSERT INTO LOGDAT VALUES ('NI', '1', '', 'Zaključek leta 2022')"));
    test::ParameterStoreGuard store;
    ASSERT_TRUE(search());
    // The log says 2022, but 2025 - 2 = 2023 is the lower bound, so the 2023 file is still listed.
    EXPECT_EQ(last_closed_year(), 2023) << "at least the current year minus 2";
    EXPECT_EQ(store->written.value("WEB_BAZE_PRETEKLA_LETA").toString(), "2023;2021;");

    past_year_databases().clear();
    last_closed_year() = 0;  // it keeps its value between searches
    // Seen from 2024 the bound is 2022, the same as the log. The 2023 file now falls out of the
    // list, while the stored text, each year followed by a semicolon, still names it.
    ASSERT_TRUE(find_past_year_databases_on(QDate(2024, 6, 1), 0, {}, false, false));
    EXPECT_EQ(last_closed_year(), 2022);
    EXPECT_EQ(years(), QList<int>{2021});
    EXPECT_EQ(store->written.value("WEB_BAZE_PRETEKLA_LETA").toString(), "2023;2021;");
}

TEST_F(PastYears, WhichProgramsKeepPastYears) {
    current_company().RegKeyName = "XYZ";
    // For this program key the search succeeds and lists no past years.
    ASSERT_TRUE(search());
    EXPECT_TRUE(years().isEmpty());

    current_company().RegKeyName = "ROQ";  // log rows without a year: last year is closed
    db_.exec("INSERT INTO LOGDAT VALUES ('NI', '1', '', 'ZAKLJUCEK')");
    ASSERT_TRUE(search());
    // 2025 - 1. There is no file for 2024, so the list simply begins with 2023.
    EXPECT_EQ(last_closed_year(), 2024);
    EXPECT_EQ(years(), (QList<int>{2023, 2021}));

    current_company().RegKeyName = "TQV";
    current_company().ime_programa = "FAKT";
    test::ParameterStoreGuard store;
    // 2022 - 1 = 2021 lies below the bound of 2025 - 2, so the bound wins.
    store->values["LETO_KNJIZENJA"] = "2022";
    last_closed_year() = 0;
    ASSERT_TRUE(search());
    EXPECT_EQ(last_closed_year(), 2023) << "the booking year minus 1, at least the current year minus 2";

    current_company().RegKeyName = "XYZ";
    // Asking for all years overrides the program key: 9999 lies above every year on file, so
    // nothing is cut off.
    ASSERT_TRUE(search(false, true));
    EXPECT_EQ(last_closed_year(), 9999);
    EXPECT_EQ(years(), (QList<int>{2023, 2021}));

    current_company().RegKeyName = "ZETER";
    last_closed_year() = 0;
    ASSERT_TRUE(search());
    EXPECT_EQ(last_closed_year(), 9999);

    current_company().data_dir = folder_.path() + "/ni-mape";
    // A missing data folder makes the search fail, but entry 0 is in the list all the same.
    EXPECT_FALSE(search());
    EXPECT_EQ(past_year_databases().size(), 1u);
}

TEST_F(PastYears, ProbingGoesThroughGapsThenStopsAfterThreeMissingYears) {
    QTemporaryDir second;
    TPodatkiPodjetja& cc = current_company();
    cc.RegKeyName = "ZETER";
    cc.DBPath = folder_.path() + "/";
    cc.DBPath2 = second.path() + "/";
    // Makes a real, empty database: OpenMode Create lets open() write the file, and close()
    // releases it before the search looks at it.
    auto make = [](const QString& path) {
        db::Connection c;
        c.definition().driver_name = "FB";
        c.definition().set_param("DATABASE", path);
        c.definition().set_param("USER_NAME", "SYSDBA");
        c.definition().set_param("OpenMode", "Create");
        c.open();
        c.close();
    };
    // The 0005 in the names is company number 5 from SetUp, filled with zeros to four digits.
    for (int y : {2024, 2020, 2015, 2013, 2009}) make(folder_.path() + QString("/V0005_%1_PODATKI.FDB").arg(y));
    make(folder_.path() + "/V0005_2024_PRILOGE.FDB");
    make(second.path() + "/V0005_2019_PODATKI.FDB");

    ASSERT_TRUE(search(true));
    // Three missing years do not end the search between 2024 and 2020 or between 2019 and 2015.
    // After 2013 the missing 2012, 2011 and 2010 do, so 2009 is never reached. The years of both
    // folders are merged into one descending list.
    EXPECT_EQ(years(), (QList<int>{2024, 2020, 2019, 2015, 2013}));
    const auto& list = past_year_databases();
    EXPECT_TRUE(list[1].OkBazaPriloge);
    EXPECT_FALSE(list[2].OkBazaPriloge);
    // Entry 3 is 2019, which lies in the second folder; entry 2 is 2020 from the first.
    EXPECT_TRUE(list[3].OkDbPath2);
    EXPECT_FALSE(list[2].OkDbPath2);
    ASSERT_FALSE(ui_->splashes().empty());
    EXPECT_EQ(ui_->last_splash().text, "Preverjanje baz preteklih let...");
    EXPECT_FALSE(ui_->last_splash().open);
}

}  // namespace
}  // namespace zeter
