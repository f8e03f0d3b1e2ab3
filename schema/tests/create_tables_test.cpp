// Creating and upgrading real embedded databases (dialects 1 and 3) from definitions:
// the objects made, checked in the DDL isql-fb extracts; upgrades that add exactly the
// missing columns and keep the data; failed steps that stop their table and say so.
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/sql_monitor.h"
#include "core/state/table_definitions.h"
#include "schema/catalogue.h"
#include "schema/create_tables.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include "metadata_extract.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zeter {
namespace {

// KOLICINA:N is NOT NULL: the letter N alone is the type and the not-null mark.
const QStringList kOneFields{"AUTO_ID:A", "SIFRA:IN",  "NAZIV:C80", "OPIS:M",   "CENA:R",
                             "DATUM:D",   "KOLICINA:N", "AKTIVEN:B", "KODA:V128", "SLIKA:L"};
// The expected DDL shows how entries are read: the first one gives a unique index without any
// mark, "$" asks for a unique one, and "#" for a descending one. The index name is the table name
// plus the entry's position, so "#NAZIV,SIFRA" becomes T_ONE2 over both columns.
const QStringList kOneIndexes{"AUTO_ID", "$SIFRA", "#NAZIV,SIFRA"};

// The parameter is the SQL dialect of the database that db_ makes.
class CreateTables : public ::testing::TestWithParam<int> {
protected:
    CreateTables() : db_(GetParam()) {}
    // The definitions are filled before the guard receives them, which is why company_ is an
    // optional and not a plain member. define() leaves ime_baze alone; a test that builds a set of
    // its own copies it from defs_.
    void SetUp() override {
        define(defs_);
        company_.emplace(db_, defs_);
    }
    // Ends the guard while every other member still stands. Left to the destructor, ui_ would go
    // first, because members are destroyed in reverse order of declaration.
    void TearDown() override { company_.reset(); }
    // The extra fields go to the end of T_ONE only, so a set widened this way differs from defs_
    // in one table. T_TWO has no field of type A and therefore stands for tables without a
    // generator.
    static void define(TDatoteke& d, const QStringList& extra = {}) {
        d.ime_programa = "ZAVIZ";
        d.dodaj("T_ONE", true, kOneFields + extra, kOneIndexes);
        d.dodaj("T_TWO", true, {"SIFRA:I", "NAZIV:C30", "ZNAK:C1:'A'"}, {"SIFRA"});
    }
    // The embedded engine opens a file for one process: isql-fb gets it while we let go.
    QString ddl() {
        db_.connection().close();
        const QString text = test::extract_metadata(db_.path());
        db_.connection().open();
        return text;
    }
    // Takes the first column of the first row with no check for an empty result, so the SQL must
    // yield a row. The callers use aggregates, rows they have inserted, or RDB$DATABASE, which
    // holds one row.
    qint64 count(const QString& sql) { return db_.query(sql)->field(0).as_integer(); }
    QString text(const QString& sql) { return db_.query(sql)->field(0).as_string(); }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
};

TEST_P(CreateTables, ADefinitionSetCreatesEveryObject) {
    const KreirajVseResult r = kreiraj_vse(defs_);
    EXPECT_TRUE(r.ok()) << r.failed_tables.join(",").toStdString();
    EXPECT_EQ(r.processed, (QStringList{"T_ONE", "T_TWO"}));
    // The streamed front() is evaluated only when the expectation fails, so an empty list is not
    // asked for its first message.
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();

    const QString ddl = this->ddl();
    // An empty extract has to stop the test here, or the check for the absent GEN_T_TWO below
    // would pass on nothing.
    ASSERT_FALSE(ddl.isEmpty());
    // Each entry is a whole statement looked up on its own, so the order in the extract does not
    // matter. The length becomes part of the domain name: NAZIV:C80 gives MJ_CHAR_80 and KODA:V128
    // gives MJ_VARCHAR_128.
    for (const char* expected : {
             "CREATE DOMAIN MJ_INTEGER AS INTEGER DEFAULT 0;",
             "CREATE DOMAIN MJ_CHAR_80 AS CHAR(80) CHARACTER SET WIN1250 DEFAULT '' COLLATE PXW_SLOV;",
             "CREATE DOMAIN MJ_VARCHAR_128 AS VARCHAR(128) CHARACTER SET WIN1250 DEFAULT '' COLLATE PXW_SLOV;",
             "CREATE TABLE T_ONE (AUTO_ID MJ_AUTOINC, SIFRA MJ_INTEGER NOT NULL, NAZIV MJ_CHAR_80, OPIS MJ_BLOB_240, "
             "CENA MJ_DOUBLE, DATUM MJ_DATE, KOLICINA MJ_NUMERIC NOT NULL, AKTIVEN MJ_BOOLEAN, KODA MJ_VARCHAR_128, "
             "SLIKA MJ_LBLOB_240);",
             "CREATE TABLE T_TWO (SIFRA MJ_INTEGER, NAZIV MJ_CHAR_30, ZNAK MJ_CHAR_1);",
             "CREATE UNIQUE INDEX T_ONE0 ON T_ONE (AUTO_ID);",
             "CREATE UNIQUE INDEX T_ONE1 ON T_ONE (SIFRA);",
             "CREATE DESCENDING INDEX T_ONE2 ON T_ONE (NAZIV, SIFRA);",
             "CREATE UNIQUE INDEX T_TWO0 ON T_TWO (SIFRA);",
             "CREATE GENERATOR GEN_T_ONE;",
             "CREATE TRIGGER TRIG_T_ONE FOR T_ONE ACTIVE BEFORE INSERT POSITION 0 AS BEGIN NEW.AUTO_ID = "
             "GEN_ID(GEN_T_ONE, 1); END",
         })
        EXPECT_TRUE(ddl.contains(QLatin1String(expected))) << expected << "\n" << ddl.toStdString();
    // The name would turn up in a CREATE GENERATOR and in a trigger body alike, so this one search
    // covers both.
    EXPECT_FALSE(ddl.contains("GEN_T_TWO"));

    // AUTO_ID is left out on purpose: the trigger fills it from the generator, 1 for this row and
    // 2 for the next, which is the maximum read below.
    db_.exec("INSERT INTO T_ONE (SIFRA, KOLICINA, NAZIV) VALUES (7, 0, 'A')");
    db_.exec("INSERT INTO T_ONE (SIFRA, KOLICINA, NAZIV) VALUES (8, 0, 'B')");
    EXPECT_EQ(count("SELECT MAX(AUTO_ID) FROM T_ONE"), 2);
    EXPECT_EQ(count("SELECT AKTIVEN FROM T_ONE WHERE SIFRA = 7"), 0);  // the domain's default
}

TEST_P(CreateTables, ASecondRunChangesNothingAndResetsTheGenerator) {
    ASSERT_TRUE(kreiraj_vse(defs_).ok());
    db_.exec("INSERT INTO T_ONE (SIFRA) VALUES (1)");
    db_.exec("INSERT INTO T_ONE (SIFRA) VALUES (3)");
    // The two rows hold AUTO_ID 1 and 2. From 0 the next insert would get 1 again and break the
    // unique index T_ONE0; the second run must lift the generator to 2, so that the row with SIFRA
    // 2 gets 3.
    db_.exec("SET GENERATOR GEN_T_ONE TO 0");
    const QString before = ddl();
    const KreirajVseResult again = kreiraj_vse(defs_);
    EXPECT_TRUE(again.ok());
    // Setting the generator is not listed among the statements, so the list stays empty although
    // the run did change its value.
    EXPECT_TRUE(again.statements.isEmpty()) << again.statements.join("\n").toStdString();
    EXPECT_EQ(ddl(), before);
    db_.exec("INSERT INTO T_ONE (SIFRA) VALUES (2)");
    EXPECT_EQ(count("SELECT AUTO_ID FROM T_ONE WHERE SIFRA = 2"), 3);
}

// A run notes itself in LOGDAT when the database keeps one: a LOGDAT made before the run
// is found in the catalogue it read, one it made itself is there too.
TEST_P(CreateTables, ARunIsLoggedWhenTheDatabaseKeepsAnActivityLog) {
    defs_.ime_programa = "FAKT";  // a program that keeps LOGDAT
    // Counts the rows that runs have written, in whichever LOGDAT exists at the moment of the
    // call.
    auto logged = [&] { return count("SELECT COUNT(*) FROM LOGDAT WHERE OPIS = 'Datoteke-Kreiraj-Vse'"); };
    ASSERT_TRUE(kreiraj_vse(defs_).ok());
    // The run has no definition of LOGDAT at this point and must not make the table merely to log
    // itself.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'LOGDAT'"), 0);

    db_.exec("CREATE TABLE LOGDAT (IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, "
             "KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), OPIS VARCHAR(80), "
             "POSTAJA VARCHAR(20), OPIS2 BLOB SUB_TYPE 1)");
    ASSERT_TRUE(kreiraj_vse(defs_).ok());
    EXPECT_EQ(logged(), 1);

    // The row logged before goes with the table, so the count of 1 after the next run can come
    // from that run alone.
    db_.exec("DROP TABLE LOGDAT");
    // This LOGDAT has no OPIS2, unlike the one made by hand above; the run must still log itself
    // and show no message.
    defs_.dodaj("LOGDAT", false,
                {"IME_PROGRAMA:V10", "UPORABNIK:V20", "ID_UPORABNIK:I", "KDAJ:T", "OPRAVILO:V10", "PODOPRAVILO:V10",
                 "SIFRA:V20", "OPIS:V80", "POSTAJA:V20"});
    const KreirajVseResult r = kreiraj_vse(defs_);
    ASSERT_TRUE(r.ok()) << r.failed_tables.join(",").toStdString();
    EXPECT_EQ(logged(), 1);
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
}

// An upgrade compares the generators of many tables in groups of statements; in the
// first group and past it, one behind or ahead of its table's largest number is set to
// it, and a generator made for an existing table starts at that table's largest.
TEST_P(CreateTables, AnUpgradeSetsEveryGeneratorToItsTablesLargestNumber) {
    constexpr int k_tables = 70;
    // Pads the number to two digits, so 3 gives T_G03.
    auto name = [](int i) { return QString("T_G%1").arg(i, 2, 10, QChar('0')); };
    auto many = [&](TDatoteke& d, const QStringList& extra) {
        for (int i = 0; i < k_tables; ++i) d.dodaj(name(i), false, QStringList{"AUTO_ID:A", "X:I"} + extra);
        d.ime_baze = defs_.ime_baze;
    };
    TDatoteke d;
    many(d, {});
    ASSERT_TRUE(kreiraj_vse(d).ok());
    // Three rows give AUTO_ID 1 to 3 and leave each of these generators at 3. The low numbers fall
    // in the first group and 66 to 68 past it; T_G40 is not disturbed and must keep its 3.
    for (int i : {3, 5, 40, 66, 67, 68})
        for (int row = 0; row < 3; ++row) db_.exec("INSERT INTO " + name(i) + " (X) VALUES (" + QString::number(row) + ")");
    // Two generators are put behind their table (1 and 0) and two ahead of it (10 and 12), one of
    // each kind in the first group and one past it.
    db_.exec("SET GENERATOR GEN_T_G03 TO 1");
    db_.exec("SET GENERATOR GEN_T_G66 TO 0");
    db_.exec("SET GENERATOR GEN_T_G05 TO 10");
    db_.exec("SET GENERATOR GEN_T_G67 TO 12");
    // The trigger has to go first, because the server refuses to drop a generator that a trigger
    // still uses.
    db_.exec("DROP TRIGGER TRIG_T_G68");
    db_.exec("DROP GENERATOR GEN_T_G68");

    TDatoteke wider;
    many(wider, {"NOVO:C10"});
    const KreirajVseResult r = kreiraj_vse(wider);
    ASSERT_TRUE(r.ok()) << r.failed_tables.join(",").toStdString();
    // One ALTER for each of the 70 tables, plus the generator and the trigger of T_G68, makes 72.
    // Corrections of generator values are not in the list.
    EXPECT_EQ(r.statements.size(), k_tables + 2) << r.statements.join("\n").toStdString();
    EXPECT_TRUE(r.statements.contains("CREATE GENERATOR GEN_T_G68;"));
    // Pairs of table number and generator value after the run. Tables 0 and 69 have no rows, so
    // theirs stay at 0. GEN_ID with a step of 0 reads the value without moving it.
    const std::pair<int, qint64> expected[] = {{3, 3}, {66, 3}, {5, 3}, {67, 3}, {68, 3}, {40, 3}, {0, 0}, {69, 0}};
    for (const auto& [table, value] : expected)
        EXPECT_EQ(count("SELECT GEN_ID(GEN_" + name(table) + ", 0) FROM RDB$DATABASE"), value) << name(table).toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'NOVO'"), k_tables);
    // Leaves AUTO_ID out to show that the trigger is back as well: with the generator set to 3,
    // this row must get 4.
    db_.exec("INSERT INTO T_G68 (X) VALUES (9)");
    EXPECT_EQ(count("SELECT AUTO_ID FROM T_G68 WHERE X = 9"), 4);
}

TEST_P(CreateTables, AnAddedColumnIsAddedAloneAndTheDataStays) {
    ASSERT_TRUE(kreiraj_vse(defs_).ok());
    db_.exec("INSERT INTO T_ONE (SIFRA, NAZIV, CENA) VALUES (1, 'Prvi', 2.5)");
    db_.exec("INSERT INTO T_ONE (SIFRA, NAZIV, CENA) VALUES (2, 'Drugi', 3.5)");

    TDatoteke wider;
    define(wider, {"NOVO:C10", "NOVI_INT:I", "NOVI_DATUM:D"});
    // Registers the address of a local object, so the registration has to be turned back before
    // the test returns.
    set_table_definitions(&wider);
    wider.ime_baze = defs_.ime_baze;
    const KreirajVseResult r = kreiraj_vse(wider, {}, false, {}, true);
    EXPECT_TRUE(r.ok());
    // Comparing the whole list shows that the three columns share one ALTER, that T_TWO is left
    // alone and that the filling of old rows is not listed.
    EXPECT_EQ(r.statements,
              QStringList{"ALTER TABLE T_ONE ADD NOVO MJ_CHAR_10,ADD NOVI_INT MJ_INTEGER,ADD NOVI_DATUM MJ_DATE;"});
    // New columns come after SLIKA, the last old one, in the order of the definition.
    EXPECT_TRUE(ddl().contains("SLIKA MJ_LBLOB_240, NOVO MJ_CHAR_10, NOVI_INT MJ_INTEGER, NOVI_DATUM MJ_DATE);"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM T_ONE WHERE NAZIV = 'Prvi' AND CENA = 2.5"), 1);
    // The zero fill: integers 0 and texts one blank; dates stay empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM T_ONE WHERE NOVI_INT = 0 AND NOVO = ' ' AND NOVI_DATUM IS NULL"), 2);
    // The wider set is about to go out of scope; the registered pointer must not outlive it.
    set_table_definitions(&defs_);
}

TEST_P(CreateTables, PrefixAndSingleTableRunsTouchOnlyTheirTables) {
    TDatoteke d;
    d.dodaj("TQ_A", false, {"X:I"});
    d.dodaj("TQ_B", false, {"X:I"});
    d.dodaj("TX_C", false, {"X:I"});
    d.ime_baze = defs_.ime_baze;
    // The pattern is in lower case and the names in upper case, so the match ignores case; the
    // star stands for the rest of the name.
    EXPECT_EQ(kreiraj_vse(d, "tq_*").processed, (QStringList{"TQ_A", "TQ_B"}));
    EXPECT_TRUE(tabela_obstaja(d, "TQ_B"));
    EXPECT_FALSE(tabela_obstaja(d, "TX_C"));
    // Without a star the argument names one table, and the two TQ_ tables are not processed again.
    EXPECT_EQ(kreiraj_vse(d, "TX_C").processed, QStringList{"TX_C"});
    EXPECT_TRUE(tabela_obstaja(d, "TX_C"));
}

TEST_P(CreateTables, PlainTypesWithoutDomains) {
    TDatoteke d;
    // Must be set before the first dodaj, which builds the domain list; with -1 the text domains
    // are left out.
    d.dodaj_char_merko_domene = -1;
    // The "#DEF#" mark is not part of the name: the table is created as PLAIN.
    d.dodaj("#DEF#PLAIN", false, {"A:I", "B:C5", "C:C2:'X'", "D:RN", "E:M"});
    d.merko_domene.resize(1);  // one entry only: columns get plain types
    d.ime_baze = defs_.ime_baze;
    const KreirajVseResult r = kreiraj_vse(d);
    ASSERT_TRUE(r.ok());
    // Being the first statement also shows that no CREATE DOMAIN came before the table.
    EXPECT_EQ(r.statements.front(),
              "CREATE TABLE PLAIN (A INTEGER DEFAULT 0,B CHAR(5) CHARACTER SET WIN1250 DEFAULT '' COLLATE PXW_SLOV,"
              "C CHAR(2) CHARACTER SET WIN1250 DEFAULT 'X' COLLATE PXW_SLOV,D DOUBLE PRECISION DEFAULT 0.0 NOT NULL,"
              "E BLOB SUB_TYPE 1 SEGMENT SIZE 240 CHARACTER SET WIN1250 COLLATE PXW_SLOV);");
    db_.exec("INSERT INTO PLAIN (D) VALUES (1)");
    // The insert named only D, so the 'X' is the column's default. C is CHAR(2), and the expected
    // text carries no padding blank.
    EXPECT_EQ(text("SELECT C FROM PLAIN"), "X");
}

TEST_P(CreateTables, AFailedStepStopsItsTableAndTheRunSaysSo) {
    ASSERT_TRUE(kreiraj_vse(defs_).ok());
    db_.exec("INSERT INTO T_TWO (SIFRA, NAZIV) VALUES (1, 'x')");
    TDatoteke d;
    define(d);
    // ORDER is no column name the server takes: the ALTER fails with NOVO beside it.
    d.tabele[1].polje.push_back({"NOVO", u'I', 0, {}, false});
    d.tabele[1].polje.push_back({"ORDER", u'I', 0, {}, false});
    // Index A can be made, but the second entry names a column the table does not have, so the
    // failure comes only after the table itself was created.
    d.dodaj("T_BAD_INDEX", false, {"A:AN"}, {"A", "MISSING"});
    d.dodaj("T_AFTER", false, {"A:I"}, {"A"});
    d.ime_baze = defs_.ime_baze;
    const KreirajVseResult r = kreiraj_vse(d);
    EXPECT_FALSE(r.ok());
    // Tables are listed in the order of the definitions. T_ONE needed no change and T_AFTER
    // succeeded, so neither appears.
    EXPECT_EQ(r.failed_tables, (QStringList{"T_TWO", "T_BAD_INDEX"}));
    EXPECT_FALSE(polje_obstaja(d, "T_TWO", "NOVO"));  // the failed statement added nothing
    EXPECT_EQ(count("SELECT COUNT(*) FROM T_TWO"), 1);
    EXPECT_TRUE(tabela_obstaja(d, "T_AFTER"));  // the run went on
    EXPECT_FALSE(tabela_obstaja(d, "GEN_T_BAD_INDEX"));
    // Each failure was reported with its statement.
    QStringList errors;
    for (const auto& m : ui_->messages()) errors << m.text;
    EXPECT_TRUE(errors.join("\n").contains("ALTER TABLE T_TWO ADD NOVO MJ_INTEGER,ADD ORDER MJ_INTEGER;")) << errors.join("\n").toStdString();
    // The bad entry is at position 1 and has no mark, hence the name T_BAD_INDEX1 and a plain
    // CREATE INDEX.
    EXPECT_TRUE(errors.join("\n").contains("CREATE INDEX T_BAD_INDEX1 ON T_BAD_INDEX(MISSING)"));
}

TEST_P(CreateTables, BadDefinitionsStopBeforeAnySql) {
    TDatoteke d;
    // dodaj accepts the unknown letter Q; it is the creation that rejects it.
    d.dodaj("T_Q", false, {"A:I", "B:Q"});
    d.dodaj("T_NAME", false, {"A-B:I"});
    d.ime_baze = defs_.ime_baze;
    // An unknown type throws out of the run, while the bad column name below is returned as a
    // failed table. Each run is limited to one table to keep the two apart.
    EXPECT_THROW(kreiraj_vse(d, "T_Q"), TableDefinitionError);
    const KreirajVseResult r = kreiraj_vse(d, "T_NAME");
    EXPECT_EQ(r.failed_tables, QStringList{"T_NAME"});
    EXPECT_TRUE(r.statements.isEmpty());
    EXPECT_FALSE(tabela_obstaja(d, "T_NAME"));

    // An index definition that is no list of column names fails its table, new or old.
    d.dodaj("T_IDX", false, {"A:I", "B:I"}, {"A", "B; DROP TABLE T_IDX"});
    const KreirajVseResult bad = kreiraj_vse(d, "T_IDX");
    EXPECT_EQ(bad.failed_tables, QStringList{"T_IDX"});
    // The columns are fine, so the absent table shows that index definitions are checked before
    // the CREATE TABLE.
    EXPECT_FALSE(tabela_obstaja(d, "T_IDX"));
    // Now the table exists with column A alone. An ALTER run ahead of the index check would add B,
    // which is looked for below.
    db_.exec("CREATE TABLE T_IDX (A INTEGER)");
    // The run on the new table left its own message; clearing it makes the check below speak of
    // the second run.
    ui_->clear_messages();
    const KreirajVseResult old = kreiraj_vse(d, "T_IDX");
    EXPECT_EQ(old.failed_tables, QStringList{"T_IDX"});
    EXPECT_FALSE(polje_obstaja(d, "T_IDX", "B"));
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_EQ(ui_->messages().back().text,
              "Neveljavna definicija indeksa \"B; DROP TABLE T_IDX\" v tabeli T_IDX");
}

// Each statement of a run leaves old catalogue versions; one read-only snapshot on the
// run's attachment keeps the engine from collecting them between statements. Seen from
// a second attachment at every statement the run makes; none is left after the run.
TEST_P(CreateTables, ARunHoldsOneReadOnlySnapshotUntilItEnds) {
    const auto watch = db_.open_second("WATCH");
    // Counts read-only transactions in isolation mode 1, which is snapshot, that also meet the
    // given condition. It reads through the watching attachment, not the one the run is using.
    auto snapshots = [&](const QString& where) {
        db::Query q;
        q.set_connection(watch.get());
        q.set_sql("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ISOLATION_MODE = 1 AND MON$READ_ONLY = 1 AND " +
                  where);
        q.open();
        return q.field(0).as_integer();
    };
    // Asked on the attachment the run will use; the same query on the watching one would return
    // that one's number. Closing and reopening the connection after this point would make the
    // number stale.
    const QString run_attachment = QString::number(count("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    std::vector<qint64> seen;
    QStringList statements;
    reset_sql_monitor();
    sql_monitor_buffer().Aktiviran = true;
    sql_monitor_buffer().Prikazan = true;
    // The display receives a number counted from 1, hence the n - 1. Only statements starting with
    // CREATE are sampled.
    sql_monitor_set_display([&](int n) {
        const QString sql = sql_monitor_entries().at(std::size_t(n - 1)).SqlText;
        if (!sql.startsWith("CREATE")) return;
        statements << sql;
        seen.push_back(snapshots("MON$ATTACHMENT_ID = " + run_attachment));
    });
    const KreirajVseResult r = kreiraj_vse(defs_);
    // The display refers to locals of this test, so the monitor is reset and switched off before
    // the first ASSERT that could leave the function.
    reset_sql_monitor();
    sql_monitor_buffer().Aktiviran = false;
    sql_monitor_buffer().Prikazan = false;
    ASSERT_TRUE(r.ok());

    ASSERT_EQ(std::size_t(statements.size()), seen.size());
    // Makes sure the loop below has something to check: domains and a table's generator were both
    // sampled.
    EXPECT_GT(statements.filter("CREATE DOMAIN").size(), 0);
    EXPECT_TRUE(statements.contains("CREATE GENERATOR GEN_T_ONE;"));
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << statements.at(qsizetype(i)).toStdString();
    // CURRENT_CONNECTION is the watching attachment here, so this covers every other attachment,
    // not just the one of the run.
    EXPECT_EQ(snapshots("MON$ATTACHMENT_ID <> CURRENT_CONNECTION"), 0);
}

TEST_P(CreateTables, AReadOnlyDatabaseIsRefusedOnceAndKeepsItsData) {
    ASSERT_TRUE(kreiraj_vse(defs_).ok());
    db_.exec("INSERT INTO T_TWO (SIFRA, NAZIV) VALUES (1, 'x')");
    db_.connection().close();
    QProcess gfix;
    // With an empty standard input gfix cannot sit waiting for something to be typed.
    gfix.setStandardInputFile(QProcess::nullDevice());
    gfix.start("gfix", {"-mode", "read_only", db_.path(), "-user", "SYSDBA"});
    // Also fails when gfix could not be started. The limit is 60 seconds.
    ASSERT_TRUE(gfix.waitForFinished(60000));
    ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
    db_.connection().open();
    ui_->clear_messages();

    TDatoteke wider;
    define(wider, {"NOVO:C10"});
    wider.ime_baze = defs_.ime_baze;
    const KreirajVseResult r = kreiraj_vse(wider);
    // T_TWO needs no change and is still listed: the refusal is for the database as a whole, not
    // for the tables that differ.
    EXPECT_EQ(r.failed_tables, (QStringList{"T_ONE", "T_TWO"}));
    EXPECT_TRUE(r.statements.isEmpty());
    // Two tables failed but there is one message, so the refusal is not repeated per table.
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->messages()[0].text.contains("je samo za branje"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM T_TWO"), 1);
}

// Runs each test above once in dialect 1 and once in dialect 3; the names end in Dialect1 and
// Dialect3, since gtest allows no blanks or punctuation there.
INSTANTIATE_TEST_SUITE_P(Dialects, CreateTables, ::testing::Values(1, 3),
                         [](const auto& info) { return "Dialect" + std::to_string(info.param); });

}  // namespace
}  // namespace zeter
