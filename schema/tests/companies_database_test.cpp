// The companies database on real embedded databases: created from nothing, upgraded from
// an older layout with columns missing, and its named parameters written and read back.
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "schema/catalogue.h"
#include "core/db/connection.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "schema/companies/demo_data_folder.h"
#include "schema/companies/named_parameters.h"
#include "schema/companies/register_tables.h"
#include "core/paths/merko_ini.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

const QStringList kRegisterTables{"ZAVIZ",         "FIRME_PODATKI",        "PARAM",
                                  "UPORABNIK",     "LOGDAT_ARHIV",         "UPORABNIK_PODATKI",
                                  "UPORABNIK_PRAVICE", "UPORABNIK_PRAVICE_V3", "UPORABNIK_SKRBNIK",
                                  "API_UPORABNIK", "API_UPORABNIK_PRAVICE", "API_MODUL",
                                  "E_UPORABNIK",   "E_UPORABNIK_PRAVICE",  "E_UPARAM",
                                  "E_UMPARAM",     "OPRAVILO"};

class CompaniesDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.ime_programa = "ZAVIZ";
        define_register_tables(defs_);
        company_.emplace(db_, defs_);
    }
    void TearDown() override { company_.reset(); }

    RegisterUpgradeResult upgrade() { return upgrade_register_database_again(defs_, db_.connection_name()); }
    qint64 number(const QString& sql) { return db_.query(sql)->field(0).as_integer(); }
    QString text(const QString& sql) { return db_.query(sql)->field(0).as_string(); }
    QStringList user_tables() {
        QStringList names;
        auto q = db_.query("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
                           "ORDER BY RDB$RELATION_NAME");
        for (q->first(); !q->eof(); q->next()) names << q->field(0).as_string();
        return names;
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
};

TEST_F(CompaniesDatabase, TheDefinitionsAreTheSeventeenTablesInOrder) {
    QStringList names;
    for (const trec_datoteka& t : defs_.tabele) names << t.ime;
    EXPECT_EQ(names, kRegisterTables);
    for (const trec_datoteka& t : defs_.tabele) EXPECT_TRUE(t.skupna && t.ime_baze.isEmpty() && !t.temporary) << t.ime.toStdString();
    const trec_datoteka* v3 = defs_.find("UPORABNIK_PRAVICE_V3");
    ASSERT_NE(v3, nullptr);
    EXPECT_EQ(v3->polje.size(), defs_.find("UPORABNIK_PRAVICE")->polje.size());
    EXPECT_EQ(v3->index, defs_.find("UPORABNIK_PRAVICE")->index);
    EXPECT_EQ(defs_.find("OPRAVILO")->find_field("NASTAVITVE")->dolzina, 1024);
}

TEST_F(CompaniesDatabase, AnEmptyDatabaseGetsEveryTableAndOneApiModulRow) {
    const RegisterUpgradeResult r = upgrade();
    EXPECT_TRUE(r.ran);
    EXPECT_TRUE(r.failed_tables.isEmpty()) << r.failed_tables.join(",").toStdString();
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
    ASSERT_EQ(ui_->splashes().size(), 1u);
    EXPECT_EQ(ui_->splashes().front()->text, "Trenutek...");
    EXPECT_FALSE(ui_->splashes().front()->open);
    EXPECT_EQ(defs_.Pspl, nullptr);

    QStringList expected = kRegisterTables;
    expected.sort();
    EXPECT_EQ(user_tables(), expected);
    EXPECT_EQ(number("SELECT COUNT(*) FROM API_MODUL"), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM API_MODUL WHERE ID = 1 AND QOX = 0 AND TQV = 0 AND QUNTO = 0 "
                     "AND JSON IS NOT NULL AND JSON_PODPIS = ''"),
              1);
    // Domains type the columns; the automatic key numbers rows.
    EXPECT_EQ(text("SELECT TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'ZAVIZ' "
                   "AND RDB$FIELD_NAME = 'NAZIV'"),
              "MJ_CHAR_80");
    db_.exec("INSERT INTO PARAM (NAZIV, VREDNOST) VALUES ('A', 'B')");
    EXPECT_EQ(number("SELECT AUTO_ID FROM PARAM"), 1);
}

TEST_F(CompaniesDatabase, AnUpToDateDatabaseChangesNothingAndTheMarkHoldsForTheRun) {
    ASSERT_TRUE(upgrade().failed_tables.isEmpty());
    db_.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (1, 'Prvo')");
    const size_t splashes = ui_->splashes().size();

    const RegisterUpgradeResult again = upgrade();
    EXPECT_TRUE(again.ran);
    EXPECT_TRUE(again.statements.isEmpty()) << again.statements.join("\n").toStdString();
    EXPECT_EQ(ui_->splashes().size(), splashes);
    EXPECT_EQ(number("SELECT COUNT(*) FROM API_MODUL"), 1);

    // Once per run: a plain call does nothing, not even on a database that lacks a table.
    db_.exec("DROP TABLE OPRAVILO");
    EXPECT_FALSE(upgrade_register_database(defs_, db_.connection_name()).ran);
    EXPECT_FALSE(tabela_obstaja(defs_, "OPRAVILO", db_.connection_name()));
    EXPECT_TRUE(upgrade().ran);
    EXPECT_TRUE(tabela_obstaja(defs_, "OPRAVILO", db_.connection_name()));
    EXPECT_EQ(text("SELECT NAZIV FROM ZAVIZ"), "Prvo");
}

// An older database: the columns dropped here are put back, the rest stays as it is.
struct OlderLayout {
    const char* name;
    QStringList drops;
    QString table;           // every statement names this table
    QStringList added;       // columns back after the upgrade
    const char* check_sql;   // 1 when the rows are as expected afterwards
};

void PrintTo(const OlderLayout& layout, std::ostream* os) { *os << layout.name; }

class CompaniesDatabaseUpgrade : public CompaniesDatabase, public ::testing::WithParamInterface<OlderLayout> {};

TEST_P(CompaniesDatabaseUpgrade, OnlyTheMissingColumnsAreAddedAndTheRowsStay) {
    const OlderLayout& c = GetParam();
    ASSERT_TRUE(upgrade().failed_tables.isEmpty());
    db_.exec("INSERT INTO UPORABNIK (FIRMA, NAZIV, WIN_USER) VALUES (3, 'ana', 'x')");
    db_.exec("UPDATE API_MODUL SET QOX = 5");
    for (const QString& sql : c.drops) db_.exec(sql);
    db_.connection().close();
    db_.connection().open();

    const RegisterUpgradeResult r = upgrade();
    EXPECT_TRUE(r.failed_tables.isEmpty());
    ASSERT_FALSE(r.statements.isEmpty());
    for (const QString& s : r.statements) EXPECT_TRUE(s.contains(c.table)) << s.toStdString();
    for (const QString& column : c.added) EXPECT_TRUE(polje_obstaja(defs_, c.table, column, db_.connection_name())) << column.toStdString();
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
    EXPECT_EQ(number(c.check_sql), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM API_MODUL"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CompaniesDatabaseUpgrade,
    ::testing::Values(
        OlderLayout{"WinUser", {"DROP INDEX UPORABNIK4", "ALTER TABLE UPORABNIK DROP WIN_USER"}, "UPORABNIK",
                    {"WIN_USER"}, "SELECT COUNT(*) FROM UPORABNIK WHERE NAZIV = 'ana' AND WIN_USER = ' '"},
        OlderLayout{"ApiModulJson", {"ALTER TABLE API_MODUL DROP JSON, DROP JSON_PODPIS"}, "API_MODUL",
                    {"JSON", "JSON_PODPIS"},
                    "SELECT COUNT(*) FROM API_MODUL WHERE QOX = 5 AND JSON IS NOT NULL AND JSON_PODPIS = ''"},
        OlderLayout{"LogdatArhiv", {"ALTER TABLE LOGDAT_ARHIV DROP DATOTEKA"}, "LOGDAT_ARHIV", {"DATOTEKA"},
                    "SELECT COUNT(*) FROM RDB$DATABASE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompaniesDatabase, RegisterParametersRoundTripThroughParameters) {
    ASSERT_TRUE(upgrade().failed_tables.isEmpty());
    const QString c = db_.connection_name();
    const QString tricky = "Čšž' OR '1'='1";
    EXPECT_EQ(read_db_param("DELOVNI_DIREKTORIJ", c), "");
    EXPECT_EQ(write_db_param("DELOVNI_DIREKTORIJ", "/srv/merko", c), "/srv/merko");
    EXPECT_EQ(write_db_param(tricky, tricky, c), tricky);
    EXPECT_EQ(read_db_param("DELOVNI_DIREKTORIJ", c), "/srv/merko");
    EXPECT_EQ(read_db_param(tricky, c), tricky);
    EXPECT_EQ(number("SELECT COUNT(*) FROM PARAM"), 2);

    // An equal value runs no statement: the row keeps its record version.
    const qint64 version = number("SELECT RDB$RECORD_VERSION FROM PARAM WHERE NAZIV = 'DELOVNI_DIREKTORIJ'");
    write_db_param("DELOVNI_DIREKTORIJ", "/srv/merko", c);
    EXPECT_EQ(number("SELECT RDB$RECORD_VERSION FROM PARAM WHERE NAZIV = 'DELOVNI_DIREKTORIJ'"), version);
    write_db_param("DELOVNI_DIREKTORIJ", "/srv/drugo", c);
    EXPECT_EQ(read_db_param("DELOVNI_DIREKTORIJ", c), "/srv/drugo");
    EXPECT_EQ(number("SELECT COUNT(*) FROM PARAM"), 2);

    // The empty value is stored as one blank and reads back empty.
    write_db_param("PRAZNO", "", c);
    EXPECT_EQ(number("SELECT COUNT(*) FROM PARAM WHERE NAZIV = 'PRAZNO' AND VREDNOST = ' '"), 1);
    EXPECT_EQ(read_db_param("PRAZNO", c), "");
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
}

TEST_F(CompaniesDatabase, SharedParametersLiveInSkParam) {
    test::TempDatabase shared;
    TDatoteke sk;
    define_shared_tables(sk);
    const QString c = shared.connection_name();
    EXPECT_EQ(read_db_sk_param("VERZIJA", c), "");  // no SK_PARAM yet: empty, no message
    EXPECT_TRUE(ui_->messages().empty());
    sk.ime_baze = c;
    ASSERT_TRUE(upgrade().failed_tables.isEmpty());
    create_register_table({}, sk, c);
    write_db_sk_param("VERZIJA", "7.1", c);
    EXPECT_EQ(read_db_sk_param("VERZIJA", c), "7.1");
    EXPECT_EQ(read_db_param("VERZIJA", db_.connection_name()), "");  // the other database's table
    EXPECT_EQ(shared.query("SELECT COUNT(*) FROM SK_PARAM WHERE OPIS = 'VERZIJA'")->field(0).as_integer(), 1);
}

TEST_F(CompaniesDatabase, BadParameterInputIsRefusedAndLosesNothing) {
    const QString c = db_.connection_name();
    EXPECT_EQ(read_db_param("X", c), "");  // no PARAM table: empty, no message
    EXPECT_TRUE(ui_->messages().empty());
    ASSERT_TRUE(upgrade().failed_tables.isEmpty());
    write_db_param("X", "staro", c);

    // A value longer than the column: the error is shown, the stored value stays.
    write_db_param("X", QString(151, u'a'), c);
    EXPECT_EQ(ui_->take_message_texts().size(), 1);
    EXPECT_EQ(read_db_param("X", c), "staro");

    // A name longer than the key column matches no row.
    EXPECT_EQ(read_db_param(QString(40, u'N'), c), "");
    EXPECT_EQ(ui_->take_message_texts(), QStringList{});

    // Table and key column are names, never SQL.
    EXPECT_EQ(read_param_value("X", c, "PARAM WHERE 1=1 --", "NAZIV"), "");
    write_param_value("X", "novo", c, "PARAM", "NAZIV=NAZIV OR 1");
    EXPECT_EQ(ui_->take_message_texts().size(), 2);
    EXPECT_EQ(read_db_param("X", c), "staro");
}

TEST(DemoDataFolder, MadeOnceAndKeptOnTheSecondRun) {
    test::RecordingUiGuard ui;
    QTemporaryDir dir(test::private_temp_root() + "/demo-XXXXXX");
    const QString folder = dir.path() + "/podatki";
    const DemoDataResult first = make_demo_data_folder(folder);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.created, (QStringList{folder + "/merko.ini", folder + "/firme.fdb", "ZAVIZ 1", "ZAVIZ 2",
                                          folder + "/skupna.fdb", folder + "/1/merko.fdb", folder + "/2/merko.fdb"}));
    EXPECT_EQ(read_ini_value(folder + "/merko.ini", "2", "PODJETJA"), "Vzorec s.p.");
    EXPECT_FALSE(QFile::exists(folder + "/DBErr.log"));

    // What the user changed stays.
    auto attach = [&] {
        auto c = std::make_unique<db::Connection>("DEMO_CHECK");
        c->definition().driver_name = "FB";
        c->definition().set_param("DATABASE", folder + "/firme.fdb");
        c->definition().set_param("USER_NAME", "SYSDBA");
        c->definition().set_param("CharacterSet", "WIN1250");
        c->open();
        return c;
    };
    {
        auto c = attach();
        execute_sql("UPDATE ZAVIZ SET NAZIV = 'Preimenovano' WHERE SIFRA = 1", true, "DEMO_CHECK");
    }
    QFile ini(folder + "/merko.ini");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("[PRODAJALEC]\r\nNAZIV=Moj\r\n");
    ini.close();

    const DemoDataResult second = make_demo_data_folder(folder);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_TRUE(second.created.isEmpty()) << second.created.join(",").toStdString();
    EXPECT_EQ(read_ini_value(folder + "/merko.ini", "NAZIV", "PRODAJALEC"), "Moj");
    {
        auto c = attach();
        std::unique_ptr<db::Query> q;
        ASSERT_TRUE(odpri_q("SELECT LIST(TRIM(NAZIV), '|') FROM (SELECT NAZIV FROM ZAVIZ ORDER BY SIFRA)", q,
                            QString("DEMO_CHECK")));
        EXPECT_EQ(q->field(0).as_string(), "Preimenovano|Vzorec s.p.");
    }
    EXPECT_TRUE(ui->messages().empty()) << ui->messages().front().text.toStdString();
    reset_company_state();
}

// An old dialect-1 companies database with a price column and a UTF8 text column: the
// start-up upgrade keeps both values and lists the columns it left on their own type.
TEST(OldDialectOneRegister, TheStartUpUpgradeKeepsPricesAndUtf8Text) {
    test::TempDatabase db(1, {}, "firme.fdb");
    TDatoteke defs;
    defs.ime_programa = "ZAVIZ";
    define_register_tables(defs);
    test::CompanyDatabaseGuard company(db, defs);
    test::RecordingUiGuard ui;
    db.exec("CREATE TABLE CENIK (ID INTEGER, CENA NUMERIC(9,2))");
    db.exec("INSERT INTO CENIK VALUES (1, 12.34)");
    db.exec("CREATE TABLE IMENA (ID INTEGER, IME CHAR(20) CHARACTER SET UTF8)");
    db.exec("INSERT INTO IMENA VALUES (1, _UTF8 x'D08BD0B8D180D0B8D0BBD0B8D186D0B0')");
    db.connection().close();
    db.connection().open();

    const RegisterUpgradeResult r = upgrade_register_database_again(defs, db.connection_name());
    EXPECT_TRUE(r.failed_tables.isEmpty()) << r.failed_tables.join(",").toStdString();
    EXPECT_TRUE(r.kept_columns.contains("CENIK.CENA: decimalna mesta")) << r.kept_columns.join("; ").toStdString();
    EXPECT_TRUE(r.kept_columns.contains("IMENA.IME: nabor znakov")) << r.kept_columns.join("; ").toStdString();
    EXPECT_EQ(db.query("SELECT CAST(CENA AS VARCHAR(20)) FROM CENIK")->field(0).as_string().trimmed(), "12.34");
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM IMENA WHERE IME = _UTF8 x'D08BD0B8D180D0B8D0BBD0B8D186D0B0'")->field(0).as_integer(), 1);
    EXPECT_EQ(db.query("SELECT TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'CENIK' "
                       "AND RDB$FIELD_NAME = 'ID'")
                  ->field(0)
                  .as_string(),
              "MJ_INTEGER");
}

TEST(ReadIniDbPath, MissingFileOrKeyIsEmpty) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("merko.ini");
    EXPECT_EQ(read_ini_db_path(ini), "");
    EXPECT_EQ(read_ini_db_path(QString()), "");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[PARAMS]\r\nDBEXT=fdb\r\n");
    f.close();
    EXPECT_EQ(read_ini_db_path(ini), "");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Params]\r\ndbpath = /srv/baze \r\n");
    f.close();
    EXPECT_EQ(read_ini_db_path(ini), "/srv/baze");
}

}  // namespace
}  // namespace zeter
