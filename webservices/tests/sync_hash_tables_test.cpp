// The sync hash columns and triggers on real embedded databases of both dialects: the
// hash over exactly the listed fields, kept current on insert and update, one trigger per
// table after repeated calls, optional tables, and a symbol table with few fields.
#include "webservices/sync/sync_hash_tables.h"

#include "core/db/query.h"
#include "core/state/table_definitions.h"
#include "schema/companies/demo_company_tables.h"
#include "schema/create_tables.h"
#include "schema/domains.h"
#include "testsupport/company_database.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "webservices/cloud/cloud_records.h"

#include <gtest/gtest.h>

#include <optional>

namespace zeter::cloud {
namespace {

// Pins the generated SQL character by character and needs no database. An empty field list gives
// the empty literal with no HASH call.
TEST(SyncHashExpression, KeepsTheTextThePeersCompare) {
    EXPECT_EQ(sync_hash_expression({"SIFRA", "NAZIV"}), "HASH(COALESCE(new.SIFRA, '') || COALESCE(new.NAZIV, ''))");
    EXPECT_EQ(sync_hash_expression({}), "''");
    // The trigger has to be a BEFORE trigger to assign new.SYNC_HASH, and CREATE OR ALTER is what
    // lets a repeated preparation replace it.
    EXPECT_EQ(sync_hash_trigger_sql("TRG_SM3_EV_SYNC_B", "SM3", {"SIFRA"}),
              "CREATE OR ALTER TRIGGER TRG_SM3_EV_SYNC_B FOR SM3 ACTIVE BEFORE INSERT OR UPDATE POSITION 0 AS\n"
              "BEGIN\n  new.SYNC_HASH = CAST(HASH(COALESCE(new.SIFRA, '')) AS VARCHAR(32));\n"
              "  new.SYNC_HASH_DATE = CAST('NOW' AS TIMESTAMP);\nEND");
}

// COALESCE of a NULL CHAR(40) column and '' is 40 blanks.
const QString kBlank = QStringLiteral("CAST('' AS CHAR(40))");

// Runs against small handmade tables whose column widths are known, so that each expected hash can
// be written out as a literal. The parameter is the SQL dialect of the temporary database.
class SyncHashTables : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        db_.emplace(GetParam());
        company_.emplace(*db_, defs_);
        // The tables below name MJ_CHAR_32, MJ_CHAR_40 and MJ_INTEGER, so the domains must exist
        // before them.
        for (const auto& [tip, length] : {std::pair{u'C', 32}, {u'D', 0}, {u'C', 40}, {u'I', 0}})
            db_->exec(create_domain_sql(QChar(tip), length, false));
        // SIFRA is text here but an integer in the other tables, so in KONTO's hash the code is
        // padded to 40 characters.
        db_->exec("CREATE TABLE KONTO (SIFRA MJ_CHAR_40, NAZIV MJ_CHAR_40, SALDAKONTO MJ_INTEGER, DEVIZNI MJ_INTEGER,"
                  " DAVCNI_KONTO MJ_INTEGER, S_MESTO MJ_INTEGER, S_MESTO1 MJ_INTEGER, S_MESTO2 MJ_INTEGER,"
                  " S_MESTO3 MJ_INTEGER, VRSTA_KNJIGE MJ_INTEGER, STRAN_SALDAKONTI MJ_INTEGER,"
                  " STRAN_DOVOLJENO_KNJIZENJE MJ_INTEGER)");
        db_->exec("CREATE TABLE PARTNER (SIFRA MJ_INTEGER, NAZIV MJ_CHAR_40, NAZIV2 MJ_CHAR_40, NASLOV MJ_CHAR_40,"
                  " POSTA MJ_CHAR_40, MATICNA MJ_CHAR_40, DAVCNA MJ_CHAR_40, IDENT MJ_CHAR_40,"
                  " DAVCNI_ZAVEZANEC MJ_INTEGER, DRZAVA MJ_INTEGER, ZIRO_RACUN MJ_CHAR_40, SEKTOR MJ_CHAR_40)");
        db_->exec("CREATE TABLE SM (SIFRA MJ_INTEGER, NAZIV MJ_CHAR_40, SM2 MJ_INTEGER, SM3 MJ_INTEGER,"
                  " NEAKTIVEN MJ_INTEGER)");
        db_->exec("CREATE TABLE SM2 (SIFRA MJ_INTEGER, NAZIV MJ_CHAR_40, SM1 MJ_INTEGER, NEAKTIVEN MJ_INTEGER)");
        db_->exec("CREATE TABLE SM3 (SIFRA MJ_INTEGER, NAZIV MJ_CHAR_40, NEAKTIVEN MJ_INTEGER)");
        db_->exec("CREATE TABLE SIMBOL (SIFRA MJ_INTEGER, NAZIV MJ_CHAR_40)");
        // The one table that starts with SYNC_HASH but no date column. No DELITEV table is made,
        // which lets the tests ask for a table that does not exist.
        db_->exec("CREATE TABLE TIP_PF (SIFRA MJ_INTEGER, NAZIV MJ_CHAR_40, KONTO_DEBET MJ_CHAR_40,"
                  " KONTO_KREDIT MJ_CHAR_40, SYNC_HASH MJ_CHAR_32)");
    }
    // The company guard was built on the database, so it goes first.
    void TearDown() override {
        company_.reset();
        db_.reset();
    }

    // Reads the first field of the first row. Queries without a WHERE therefore rely on the table
    // holding a single row, and trimming drops the padding of CHAR results.
    QString text(const QString& sql) { return db_->query(sql)->field(0).as_string().trimmed(); }
    int number(const QString& sql) { return db_->query(sql)->field(0).as_integer(); }
    // What Firebird's HASH gives for the concatenated text.
    QString hash_of(const QString& literal) {
        // The server computes the expected value itself, with the same cast as the trigger, so the
        // test needs no copy of the hash algorithm. RDB$DATABASE has exactly one row, so the
        // expression is evaluated once.
        return text("SELECT CAST(HASH(" + literal + ") AS VARCHAR(32)) FROM RDB$DATABASE");
    }
    int triggers(const QString& table) {
        // User triggers have a system flag of 0 or NULL, and COALESCE covers both. The table name
        // must be in upper case, as the catalogue stores it.
        return number("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = '" + table +
                      "' AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    }
    void prepare_all() {
        prepare_sync_hash_tables(true, true, true, true, true, true, true, true, true, db_->connection_name());
    }

    test::RecordingUiGuard ui_;
    TDatoteke defs_;
    std::optional<test::TempDatabase> db_;
    std::optional<test::CompanyDatabaseGuard> company_;
};

TEST_P(SyncHashTables, TriggersHashExactlyTheListedFieldsOnInsertAndUpdate) {
    prepare_all();
    prepare_all();  // a second call replaces the triggers
    for (const char* table : {"KONTO", "PARTNER", "SM", "SM2", "SM3", "SIMBOL", "TIP_PF"}) {
        EXPECT_EQ(triggers(table), 1) << table;
        // Two columns are expected for TIP_PF as well, although it began with one of them.
        EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%1'"
                                        " AND RDB$FIELD_NAME IN ('SYNC_HASH', 'SYNC_HASH_DATE')")
                             .arg(table)),
                  2)
            << table;
    }
    // The lookup has to accept lower case and surrounding blanks, and an empty name must count as
    // not found.
    EXPECT_TRUE(trigger_exists(" trg_sm3_ev_sync_b ", db_->connection_name()));
    EXPECT_FALSE(trigger_exists("", db_->connection_name()));
    EXPECT_FALSE(trigger_exists("TRG_DELITEV_EV_SYNC_B", db_->connection_name()));  // no such table

    db_->exec("INSERT INTO SM3 (SIFRA, NAZIV, NEAKTIVEN) VALUES (12, 'Center', 0)");
    // SM1 and NEAKTIVEN stay NULL, so only the code and the padded name enter the hash.
    db_->exec("INSERT INTO SM2 (SIFRA, NAZIV) VALUES (5, 'Brez')");
    db_->exec("INSERT INTO SIMBOL (SIFRA, NAZIV) VALUES (3, 'Račun')");
    db_->exec("INSERT INTO KONTO (SIFRA, NAZIV, SALDAKONTO, DEVIZNI, DAVCNI_KONTO, S_MESTO, S_MESTO1, S_MESTO2,"
              " S_MESTO3, VRSTA_KNJIGE, STRAN_SALDAKONTI, STRAN_DOVOLJENO_KNJIZENJE)"
              " VALUES ('1200', 'Kupci', 1, 0, 0, 0, 0, 0, 0, 2, 1, 0)");
    db_->exec("INSERT INTO PARTNER (SIFRA, NAZIV, DAVCNA, DRZAVA, ZIRO_RACUN) VALUES (7, 'Janez', 'SI1', 705, 'TRR')");

    // The casts rebuild the padding that the trigger sees: 'Center' is 6 characters and enters the
    // hash with 34 blanks after it.
    EXPECT_EQ(text("SELECT SYNC_HASH FROM SM3"), hash_of("'12' || CAST('Center' AS CHAR(40)) || '0'"));
    EXPECT_EQ(text("SELECT SYNC_HASH FROM SM2"), hash_of("'5' || CAST('Brez' AS CHAR(40))")) << "a NULL number counts as ''";
    EXPECT_EQ(text("SELECT SYNC_HASH FROM SIMBOL"), hash_of("'3' || CAST('Račun' AS CHAR(40))"));
    // The ten integer columns add one digit each in list order: 1, six zeros, 2 and 1 make
    // '100000021', and STRAN_DOVOLJENO_KNJIZENJE adds the last '0'.
    EXPECT_EQ(text("SELECT SYNC_HASH FROM KONTO"),
              hash_of("CAST('1200' AS CHAR(40)) || CAST('Kupci' AS CHAR(40)) || '100000021' || '0'"));
    // Twelve pieces in field order. The four blanks after the name are NAZIV2, NASLOV, POSTA and
    // MATICNA; the bare '' is the NULL integer DAVCNI_ZAVEZANEC, which adds no characters at all.
    EXPECT_EQ(text("SELECT SYNC_HASH FROM PARTNER"),
              hash_of("'7' || CAST('Janez' AS CHAR(40)) || " + kBlank + " || " + kBlank + " || " + kBlank + " || " +
                      kBlank + " || CAST('SI1' AS CHAR(40)) || " + kBlank + " || '' || '705' || CAST('TRR' AS CHAR(40))" +
                      " || " + kBlank))
        << "a NULL text column counts as its blank width";
    EXPECT_FALSE(text("SELECT SYNC_HASH_DATE FROM SM3").isEmpty());
    EXPECT_EQ(number("SELECT COUNT(*) FROM SM3 WHERE SYNC_HASH_DATE IS NULL"), 0);

    // Kept to show that the update really changes the stored value, besides matching the expected
    // hash.
    const QString before = text("SELECT SYNC_HASH FROM SM3");
    db_->exec("UPDATE SM3 SET NEAKTIVEN = 1");
    EXPECT_EQ(text("SELECT SYNC_HASH FROM SM3"), hash_of("'12' || CAST('Center' AS CHAR(40)) || '1'"));
    EXPECT_NE(text("SELECT SYNC_HASH FROM SM3"), before);
    // A change outside the listed fields keeps the hash.
    db_->exec("ALTER TABLE SM3 ADD OPOMBA MJ_CHAR_40");
    // The trigger fires on this update too, but it hashes the same three fields and so arrives at
    // the same value.
    db_->exec("UPDATE SM3 SET OPOMBA = 'x'");
    EXPECT_EQ(text("SELECT SYNC_HASH FROM SM3"), hash_of("'12' || CAST('Center' AS CHAR(40)) || '1'"));
}

TEST_P(SyncHashTables, OnlyFlaggedAndExistingTablesAreTouched) {
    prepare_sync_hash_tables(false, false, false, false, true, false, true, false, false, db_->connection_name());
    EXPECT_EQ(triggers("SM3"), 1);
    EXPECT_EQ(triggers("SM"), 0);
    EXPECT_EQ(triggers("SIMBOL"), 0);
    // Counts over the whole database: SM3 gains the column now, and TIP_PF had it from SetUp.
    EXPECT_EQ(number("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'SYNC_HASH'"), 2);  // SM3, TIP_PF
    EXPECT_EQ(number("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'DELITEV'"), 0);
    // TIP_PF had only SYNC_HASH: the date column is added alone.
    prepare_sync_hash_tables(false, false, false, false, false, false, false, true, false, db_->connection_name());
    EXPECT_EQ(number("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'TIP_PF'"
                     " AND RDB$FIELD_NAME STARTING WITH 'SYNC_HASH'"),
              2);
    db_->exec("INSERT INTO TIP_PF (SIFRA, NAZIV) VALUES (1, 'A')");
    // Both KONTO columns are NULL, so 80 blanks follow the padded name.
    EXPECT_EQ(text("SELECT SYNC_HASH FROM TIP_PF"), hash_of("'1' || CAST('A' AS CHAR(40)) || " + kBlank + " || " + kBlank));

    // A required table that is missing fails with the server's text; what ran stays.
    db_->exec("DROP TABLE KONTO");
    EXPECT_THROW(
        prepare_sync_hash_tables(true, false, false, false, false, false, false, false, false, db_->connection_name()),
        CloudError);
    EXPECT_EQ(triggers("SM3"), 1);
}

// Every TEST_P above runs twice, once with dialect 1 and once with dialect 3.
INSTANTIATE_TEST_SUITE_P(Dialects, SyncHashTables, ::testing::Values(1, 3));

// A company database as the program's own schema run makes it (the demo company's tables
// and the code lists of the ledger): it has the standard domains only, so MJ_CHAR_32 is
// missing until the preparation makes it.
class SchemaRunCompany : public ::testing::Test {
protected:
    // The definitions must be complete before the schema run, which creates the tables from them.
    // PARTNER is not added here because the demo company's definitions already bring it.
    void SetUp() override {
        define_demo_company_tables(defs_);
        // The demo company lists the hash columns' domain from its start; a company
        // database of the ledger made before the synchronisation has none.
        std::erase_if(defs_.merko_domene, [](const rec_merko_domene& d) { return d.naziv == u"MJ_CHAR_32"; });
        defs_.dodaj("KONTO", false,
                    {"SIFRA:C8", "NAZIV:C70", "SALDAKONTO:I", "DEVIZNI:I", "DAVCNI_KONTO:I", "S_MESTO:I", "S_MESTO1:I",
                     "S_MESTO2:I", "S_MESTO3:I", "VRSTA_KNJIGE:I", "STRAN_SALDAKONTI:I", "STRAN_DOVOLJENO_KNJIZENJE:I"},
                    {"SIFRA"});
        defs_.dodaj("SM", false, {"SIFRA:I", "NAZIV:C70", "SM2:I", "SM3:I", "NEAKTIVEN:I"}, {"SIFRA"});
        defs_.dodaj("SM2", false, {"SIFRA:I", "NAZIV:C70", "SM1:I", "NEAKTIVEN:I"}, {"SIFRA"});
        defs_.dodaj("SM3", false, {"SIFRA:I", "NAZIV:C70", "NEAKTIVEN:I"}, {"SIFRA"});
        company_.emplace(db_, defs_);
        // A fatal failure in SetUp keeps the test body from running, so no test starts on a
        // half-made schema or with the domain already there.
        ASSERT_TRUE(kreiraj_vse(defs_, {}, false, db_.connection_name()).ok());
        ASSERT_EQ(domains("MJ_CHAR_32"), 0) << "the schema run makes only the standard domains";
    }
    void TearDown() override { company_.reset(); }

    int number(const QString& sql) { return db_.query(sql)->field(0).as_integer(); }
    int domains(const QString& name) {
        return number("SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = '" + name + "'");
    }
    // Gives 0, 1 or 2, which tells an untouched table from a half-added pair and a complete one.
    int columns(const QString& table) {
        return number("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '" + table +
                      "' AND RDB$FIELD_NAME IN ('SYNC_HASH', 'SYNC_HASH_DATE')");
    }
    // The flags are positional, and the first five stand for the code lists in this order. A name
    // outside the five switches nothing on, and the last four flags stay off.
    void prepare(const QString& table) {
        prepare_sync_hash_tables(table == u"KONTO", table == u"PARTNER", table == u"SM", table == u"SM2",
                                 table == u"SM3", false, false, false, false, db_.connection_name());
    }
    // A new row gets its hash and date from the trigger.
    void expect_trigger_works(const QString& table, const QString& code) {
        // The code is pasted in as an SQL literal, so the caller adds the quotes for KONTO's text
        // key. Only SIFRA is given, so a hash and date in the row must come from the trigger.
        db_.exec("INSERT INTO " + table + " (SIFRA) VALUES (" + code + ")");
        // A NULL hash fails this count as well, because comparing NULL with '' is not true in SQL.
        EXPECT_EQ(number("SELECT COUNT(*) FROM " + table + " WHERE SIFRA = " + code +
                         " AND SYNC_HASH_DATE IS NOT NULL AND SYNC_HASH <> ''"),
                  1)
            << table.toStdString();
    }

    test::RecordingUiGuard ui_;
    TDatoteke defs_;
    test::TempDatabase db_;
    std::optional<test::CompanyDatabaseGuard> company_;
};

TEST_F(SchemaRunCompany, TheHashColumnsInstallWithTheDomainsTheyNeed) {
    // The first run has to create the missing domain; the second, with every flag on, has to find
    // it there and not create it again.
    EXPECT_NO_THROW(prepare_sync_hash_tables(false, true, false, false, false, true, true, true, true,
                                             db_.connection_name()));
    EXPECT_EQ(domains("MJ_CHAR_32"), 1);
    EXPECT_EQ(columns("PARTNER"), 2);
    expect_trigger_works("PARTNER", "1");
    EXPECT_NO_THROW(prepare_sync_hash_tables(true, true, true, true, true, true, true, true, true,
                                             db_.connection_name()));
    EXPECT_EQ(domains("MJ_CHAR_32"), 1);
    for (const char* table : {"KONTO", "SM", "SM2", "SM3"}) {
        EXPECT_EQ(columns(table), 2) << table;
        expect_trigger_works(table, table == QLatin1String("KONTO") ? "'1200'" : "7");
    }
    // The preparation must also stay silent towards the user, not merely avoid throwing.
    EXPECT_TRUE(ui_->messages().empty());
}

// A column once added without its pair (a failure between the two statements) is
// completed by the next call, for each of the five code lists and either column.
TEST_F(SchemaRunCompany, AHalfAddedPairOfColumnsIsCompleted) {
    // Rows survive the dropping of the hash columns and SIFRA is the key, so each round needs a
    // fresh code. The ten rounds use 2 to 11: KONTO gets 2 and 3, SM3 gets 10 and 11.
    int code = 1;
    for (const char* name : {"KONTO", "PARTNER", "SM", "SM2", "SM3"}) {
        const QString table = QString::fromLatin1(name);
        // The half is declared with a plain type, so adding it does not depend on the MJ_CHAR_32
        // domain, which is still missing in the first round.
        for (const char* half : {"SYNC_HASH VARCHAR(32)", "SYNC_HASH_DATE TIMESTAMP"}) {
            db_.exec("ALTER TABLE " + table + " ADD " + half);
            // Confirms the half-added state; without it the round would not test completion.
            ASSERT_EQ(columns(table), 1);
            EXPECT_NO_THROW(prepare(table)) << name << " with " << half;
            EXPECT_EQ(columns(table), 2) << name << " with " << half;
            ++code;
            expect_trigger_works(table, table == u"KONTO" ? "'" + QString::number(code) + "'" : QString::number(code));
            // The trigger uses both columns, and Firebird refuses to drop a column that a trigger
            // depends on, so the trigger goes first. Dropping both columns then lets the next
            // round add its own half.
            db_.exec("DROP TRIGGER TRG_" + table + "_EV_SYNC_B");
            db_.exec("ALTER TABLE " + table + " DROP SYNC_HASH, DROP SYNC_HASH_DATE");
        }
    }
}



}  // namespace
}  // namespace zeter::cloud
