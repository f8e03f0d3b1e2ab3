// The companies database on real embedded databases: created from nothing, upgraded from
// an older layout with columns missing, and its named parameters written and read back;
// the demo data folder made from them, also on a read-only folder and a full disk.
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "schema/catalogue.h"
#include "core/db/connection.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/memdata/mem_dataset.h"
#include "schema/companies/company_register_row.h"
#include "schema/companies/demo_data_folder.h"
#include "schema/companies/named_parameters.h"
#include "schema/companies/register_tables.h"
#include "core/paths/merko_ini.h"
#include "core/identity/bank_account.h"
#include "core/identity/tax_number.h"
#include "core/lookups/past_year_search.h"
#include "core/state/past_years.h"
#include "testsupport/child_end.h"
#include "testsupport/company_database.h"
#include "testsupport/database_rows.h"
#include "testsupport/other_user_program.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// One row type over ZAVIZ and the working copy: the stored columns as the suite defines
// them, a row written and updated through the statements of the column table, texts cut
// to their stored size, the synchronisation's column left alone by the update.
TEST_F(CompaniesDatabase, TheRegisterRowGoesThroughZavizAndTheWorkingCopy) {
    EXPECT_EQ(company_register_field_definitions(),
              QStringList({"SIFRA:I", "NAZIV:C80", "NEAKTIVNA:B", "SINH:B", "DAVCNA:C20", "GUID:C60"}));
    ASSERT_TRUE(upgrade().failed_tables.isEmpty());
    const QString connection = db_.connection_name();
    CompanyRegisterRow row;
    row.number = 7;
    row.name = QString(90, u'Ž');
    row.tax_number = "SI12345678";
    SqlResult r;
    ASSERT_TRUE(
        execute_sql_params(company_register_insert_sql(), company_register_params(row), connection, false, 0, &r))
        << r.error.toStdString();
    db_.exec("UPDATE ZAVIZ SET SINH = 1, GUID = 'g' WHERE SIFRA = 7");
    row.name = "Sedmo d.o.o.";
    row.inactive = 1;
    row.synchronised = 0;
    ASSERT_TRUE(
        execute_sql_params(company_register_update_sql(), company_register_params(row), connection, false, 0, &r))
        << r.error.toStdString();
    EXPECT_EQ(r.rows_affected, 1);
    auto q = db_.query("SELECT * FROM ZAVIZ");
    const CompanyRegisterRow back = company_register_row(*q);
    EXPECT_EQ(back.number, 7);
    EXPECT_EQ(back.name, "Sedmo d.o.o.");
    EXPECT_EQ(back.inactive, 1);
    EXPECT_EQ(back.synchronised, 1);
    EXPECT_EQ(back.tax_number, "SI12345678");
    EXPECT_EQ(text("SELECT TRIM(GUID) FROM ZAVIZ"), "g");
    // The long name is cut to the stored 80 characters, not refused.
    row.number = 8;
    row.name = QString(90, u'Ž');
    ASSERT_TRUE(
        execute_sql_params(company_register_insert_sql(), company_register_params(row), connection, false, 0, &r))
        << r.error.toStdString();
    EXPECT_EQ(text("SELECT TRIM(NAZIV) FROM ZAVIZ WHERE SIFRA = 8"), QString(80, u'Ž'));
    EXPECT_EQ(number("SELECT SINH FROM ZAVIZ WHERE SIFRA = 8"), 0);

    // The working copy: its columns in their order, the same rows read from it.
    memdata::MemDataset copy;
    for (const CompanyRegisterColumn& c : company_register_columns())
        if (c.type != db::FieldType::Unknown) copy.add_field(QString(c.name), c.type, c.size);
    ASSERT_TRUE(copy.open());
    QStringList names;
    for (const db::FieldDef& f : copy.field_defs()) names << f.name;
    EXPECT_EQ(names, QStringList({"SIFRA", "NAZIV", "NEAKTIVNA", "OPIS", "DAVCNA", "MATICNA", "TIP_ARHIV",
                                  "TIP_ARH_PRILOGE", "PRETEKLA_LETA"}));
    CompanyRegisterRow in_copy;
    in_copy.number = 3;
    in_copy.name = "  Tretje  ";
    in_copy.tax_number = "SI1";
    ASSERT_TRUE(copy.append() && set_company_register_row(copy, in_copy) && copy.post())
        << copy.last_error().toStdString();
    const std::vector<CompanyRegisterRow> rows = company_register_rows(copy);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, 3);
    EXPECT_EQ(rows[0].name, "Tretje");
    EXPECT_EQ(rows[0].tax_number, "SI1");
    EXPECT_EQ(company_register_column_names(&CompanyRegisterColumn::entry_check),
              QStringList({"SIFRA", "NAZIV", "DAVCNA"}));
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
    EXPECT_EQ(first.created, (QStringList{folder + "/merko.ini", folder + "/firme.fdb", folder + "/skupna.fdb",
                                          folder + "/1/merko.fdb", folder + "/2/merko.fdb"}));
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

TEST(DemoDataFolder, RegisterUsersOnlyWhenAsked) {
    test::RecordingUiGuard ui;
    QTemporaryDir dir(test::private_temp_root() + "/demo-XXXXXX");
    for (const bool users : {false, true}) {
        SCOPED_TRACE(users);
        const QString folder = dir.path() + (users ? "/z" : "/brez");
        DemoDataOptions options;
        options.register_users = users;
        ASSERT_TRUE(make_demo_data_folder(folder, options).ok);
        auto c = std::make_unique<db::Connection>("DEMO_USERS");
        c->definition().driver_name = "FB";
        c->definition().set_param("DATABASE", folder + "/firme.fdb");
        c->definition().set_param("USER_NAME", "SYSDBA");
        c->definition().set_param("CharacterSet", "WIN1250");
        c->open();
        std::unique_ptr<db::Query> q;
        ASSERT_TRUE(odpri_q("SELECT (SELECT LIST(TRIM(NAZIV), '|') FROM (SELECT NAZIV FROM UPORABNIK_PODATKI ORDER BY "
                            "NAZIV)), (SELECT COUNT(*) FROM UPORABNIK_PRAVICE), (SELECT COUNT(*) FROM "
                            "UPORABNIK_PRAVICE_V3) FROM RDB$DATABASE",
                            q, QString("DEMO_USERS")));
        EXPECT_EQ(q->field(0).as_string(), users ? "ADMIN|ANA|MARKO" : "");
        EXPECT_EQ(q->field(1).as_integer(), users ? 6 : 0);
        EXPECT_EQ(q->field(2).as_integer(), users ? 6 : 0);
        q.reset();
    }
    EXPECT_TRUE(ui->messages().empty()) << ui->messages().front().text.toStdString();
    reset_company_state();
}

// Every file of a full demo folder, relative to it.
const QStringList kDemoDatabases{"firme.fdb",          "skupna.fdb",           "1/merko.fdb", "1/merko_priloge.fdb",
                                 "1/merko_dokumenti.fdb", "1/2025_merko.fdb", "2/merko.fdb"};

// Above the engine's lock files and the smaller databases, below the largest one.
constexpr qint64 kDemoFileLimit = 1536 * 1024;

QByteArray file_digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The file's inode: a file replaced by a rename has another.
ino_t file_number(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Temporaries (".name.XXXXXX") and other files that are no part of the folder.
QStringList stray_files(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QDir(folder).relativeFilePath(it.next());
        if (QFileInfo(name).fileName().startsWith(u'.')) found << name;
    }
    return found;
}

QVariant value_of(const QString& database, const QString& sql) {
    db::Connection c("DEMO_CHECK");
    c.definition().driver_name = "FB";
    c.definition().set_param("DATABASE", database);
    c.definition().set_param("USER_NAME", "SYSDBA");
    c.definition().set_param("CharacterSet", "WIN1250");
    c.open();
    std::unique_ptr<db::Query> q;
    QVariant v;
    if (odpri_q(sql, q, QString("DEMO_CHECK")) && !q->is_empty()) v = q->value(0);
    q.reset();
    c.close();
    return v;
}

void execute_sql_on(const QString& database, const QString& sql) {
    db::Connection c("DEMO_CHECK");
    c.definition().driver_name = "FB";
    c.definition().set_param("DATABASE", database);
    c.definition().set_param("USER_NAME", "SYSDBA");
    c.definition().set_param("CharacterSet", "WIN1250");
    c.open();
    execute_sql(sql, true, "DEMO_CHECK");
    c.close();
}

TEST(DemoDataFolder, CompanyDataIsTheSameOnEveryRunAndCompletesAnOlderFolder) {
    test::RecordingUiGuard ui;
    QTemporaryDir dir(test::private_temp_root() + "/demo-XXXXXX");
    const QString older = dir.path() + "/starejsa";
    const QString fresh = dir.path() + "/nova";
    // An older demo folder: the register and empty company databases.
    ASSERT_TRUE(make_demo_data_folder(older).ok);
    const QByteArray register_before = file_digest(older + "/firme.fdb");
    DemoDataOptions full;
    full.company_data = true;
    const DemoDataResult completed = make_demo_data_folder(older, full);
    ASSERT_TRUE(completed.ok) << completed.error.toStdString();
    EXPECT_EQ(completed.created, (QStringList{older + "/1/merko.fdb", older + "/1/merko_priloge.fdb",
                                              older + "/1/merko_dokumenti.fdb", older + "/1/2025_merko.fdb",
                                              older + "/2/merko.fdb"}));
    EXPECT_EQ(file_digest(older + "/firme.fdb"), register_before);

    const DemoDataResult made = make_demo_data_folder(fresh, full);
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    for (const QString& file : kDemoDatabases) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(QFile::exists(fresh + "/" + file));
        EXPECT_EQ(test::database_rows(older + "/" + file), test::database_rows(fresh + "/" + file));
    }
    EXPECT_TRUE(stray_files(fresh).isEmpty()) << stray_files(fresh).join(", ").toStdString();

    // What the program reads of each company, and rows that hang together.
    const QString register_db = fresh + "/firme.fdb";
    for (const int n : {1, 2}) {
        SCOPED_TRACE(n);
        const QString data = fresh + "/" + QString::number(n) + "/merko.fdb";
        auto param = [&](const char* name) {
            return value_of(data, QString("select VREDNOST from PARAM where IME_PROGRAMA = 'SKUPNI' and OPIS = '%1'").arg(name))
                .toString()
                .trimmed();
        };
        EXPECT_EQ(param("VARNOSTNI_ARHIV"), "1");
        const QString tax = param("DAVCNA_STEVILKA");
        EXPECT_TRUE(is_valid_tax_number(tax) && tax.size() == 8) << tax.toStdString();
        EXPECT_EQ(value_of(register_db, QString("select DAVCNA from ZAVIZ where SIFRA = %1").arg(n)).toString().trimmed(), tax);
        EXPECT_EQ(param("NAZIV_PODJETJA"),
                  value_of(register_db, QString("select NAZIV from ZAVIZ where SIFRA = %1").arg(n)).toString().trimmed());
        const QMap<QString, QStringList> rows = test::database_rows(data);
        for (const char* table : {"PARTNER", "QO_ARTIKEL", "QO_RACUN", "QO_RACUN_POSTAVKA"})
            EXPECT_GE(rows.value(table).size(), 20) << table;
        EXPECT_FALSE(rows.value("LOGDAT").isEmpty());
        EXPECT_FALSE(rows.value("UPORABNIK").isEmpty());
        {
            db::Connection c("DEMO_CHECK");
            c.definition().driver_name = "FB";
            c.definition().set_param("DATABASE", data);
            c.definition().set_param("USER_NAME", "SYSDBA");
            c.definition().set_param("CharacterSet", "WIN1250");
            c.open();
            std::unique_ptr<db::Query> q;
            ASSERT_TRUE(odpri_q("select DAVCNA, ZIRO_RACUN, IDENT, DAVCNI_ZAVEZANEC from PARTNER", q, QString("DEMO_CHECK")));
            for (q->first(); !q->eof(); q->next()) {
                const QString partner_tax = q->field(0).as_string().trimmed();
                EXPECT_TRUE(is_valid_tax_number(partner_tax) && partner_tax.size() == 8) << partner_tax.toStdString();
                EXPECT_TRUE(is_valid_bank_account(q->field(1).as_string().trimmed(), false)) << q->field(1).as_string().toStdString();
                if (q->field(3).as_integer() == 1) {
                    EXPECT_EQ(q->field(2).as_string().trimmed(), "SI" + partner_tax);
                }
            }
            q.reset();
            c.close();
        }
        // Each invoice's amount is the sum of its lines; lines and invoices name articles
        // and partners that exist.
        EXPECT_EQ(value_of(data, "select count(*) from QO_RACUN r where abs(r.ZNESEK_BREZ_DDV - (select sum(p.ZNESEK) from "
                                 "QO_RACUN_POSTAVKA p where p.LETO = r.LETO and p.STEVILKA = r.STEVILKA)) > 0.001 or "
                                 "abs(r.ZNESEK - r.ZNESEK_BREZ_DDV - r.ZNESEK_DDV) > 0.001")
                      .toInt(),
                  0);
        EXPECT_EQ(value_of(data, "select count(*) from QO_RACUN_POSTAVKA p where not exists (select 1 from QO_ARTIKEL a "
                                 "where a.SIFRA = p.ARTIKEL)")
                      .toInt(),
                  0);
        EXPECT_EQ(value_of(data, "select count(*) from QO_RACUN r where not exists (select 1 from PARTNER p where "
                                 "p.SIFRA = r.PARTNER)")
                      .toInt(),
                  0);
    }
    EXPECT_GT(value_of(fresh + "/1/merko_priloge.fdb", "select count(*) from DOKUMENT_VEZA").toInt(), 0);
    // Symbols in the company database, scan folders and a scanned letter of two PDF pages
    // where the store is read.
    EXPECT_EQ(value_of(fresh + "/1/merko.fdb", "select count(*) from SIMBOL").toInt(), 4);
    EXPECT_FALSE(value_of(fresh + "/1/merko_priloge.fdb",
                          "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'SIMBOL'").toInt());
    EXPECT_EQ(value_of(fresh + "/1/merko_priloge.fdb", "select count(*) from SKEN_MAPA").toInt(), 3);
    EXPECT_EQ(value_of(fresh + "/1/merko_priloge.fdb",
                       "select count(*) from DOKUMENT_VSEBINA where ID_DOK = 20 and VSEBINA starting with '%PDF-'")
                  .toInt(),
              2);
    EXPECT_EQ(value_of(fresh + "/1/merko.fdb",
                       "select count(*) from RDB$FIELDS where RDB$FIELD_NAME in ('MJ_CHAR_32', 'MJ_DATE')")
                  .toInt(),
              2);
    EXPECT_GT(value_of(fresh + "/1/merko_dokumenti.fdb", "select count(*) from DOKUMENT_VSEBINA").toInt(), 0);
    EXPECT_EQ(value_of(fresh + "/1/2025_merko.fdb", "select min(LETO) || '-' || max(LETO) from QO_RACUN").toString(),
              "2025-2025");

    // The past-year search finds company 1's past year.
    past_year_databases().clear();
    ASSERT_TRUE(find_past_year_databases_on(QDate(2026, 12, 1), 1, fresh + "/1", false, true));
    ASSERT_EQ(past_year_databases().size(), 2u);
    EXPECT_EQ(past_year_databases()[1].Leto, 2025);
    past_year_databases().clear();

    // A run that finds a database missing makes it again and keeps the rest (a kept data
    // database is only looked at: an attach changes its header, not its rows).
    const QByteArray attachments_before = file_digest(fresh + "/1/merko_priloge.fdb");
    ASSERT_TRUE(QFile::remove(fresh + "/1/merko_dokumenti.fdb"));
    execute_sql_on(fresh + "/1/merko.fdb", "update PARTNER set NAZIV2 = 'Spremenjeno' where SIFRA = 1");
    const DemoDataResult again = make_demo_data_folder(fresh, full);
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.created, QStringList{fresh + "/1/merko_dokumenti.fdb"});
    EXPECT_EQ(file_digest(fresh + "/1/merko_priloge.fdb"), attachments_before);
    EXPECT_EQ(value_of(fresh + "/1/merko.fdb", "select NAZIV2 from PARTNER where SIFRA = 1").toString().trimmed(), "Spremenjeno");
    EXPECT_EQ(test::database_rows(fresh + "/1/merko_dokumenti.fdb"), test::database_rows(older + "/1/merko_dokumenti.fdb"));

    // A folder of an earlier make (no mark of this one): the tables and rows it lacks are
    // added, the rows it holds kept; a log keeps its rows and gets those of a task it lacks.
    ASSERT_TRUE(QFile::remove(fresh + "/demo_verzija.txt"));
    execute_sql_on(fresh + "/1/merko.fdb", "drop table SIMBOL");
    execute_sql_on(fresh + "/1/merko.fdb", "delete from LOGDAT where OPRAVILO = '007'");
    execute_sql_on(fresh + "/1/merko.fdb", "delete from MXS_POSTA where SIFRA <> '1000'");
    execute_sql_on(fresh + "/1/merko_priloge.fdb", "delete from DOKUMENT_VSEBINA where ID_DOK = 20");
    const int log_rows = value_of(fresh + "/1/merko.fdb", "select count(*) from LOGDAT").toInt();
    const DemoDataResult completed_again = make_demo_data_folder(fresh, full);
    ASSERT_TRUE(completed_again.ok) << completed_again.error.toStdString();
    EXPECT_TRUE(completed_again.created.isEmpty()) << completed_again.created.join(", ").toStdString();
    EXPECT_EQ(completed_again.completed, QStringList{fresh + "/1/merko.fdb"});
    EXPECT_EQ(value_of(fresh + "/1/merko.fdb", "select count(*) from SIMBOL").toInt(), 4);
    EXPECT_EQ(value_of(fresh + "/1/merko.fdb", "select count(*) from LOGDAT").toInt(), log_rows + 3);
    EXPECT_EQ(value_of(fresh + "/1/merko.fdb", "select count(*) from MXS_POSTA").toInt(), 1);
    EXPECT_EQ(value_of(fresh + "/1/merko.fdb", "select NAZIV2 from PARTNER where SIFRA = 1").toString().trimmed(), "Spremenjeno");
    // A table with rows of its own gets none: the scanned letter's pages stay away.
    EXPECT_EQ(value_of(fresh + "/1/merko_priloge.fdb", "select count(*) from DOKUMENT_VSEBINA where ID_DOK = 20").toInt(), 0);
    EXPECT_TRUE(QFile::exists(fresh + "/demo_verzija.txt"));
    // Once marked, the folder is left as it is.
    execute_sql_on(fresh + "/1/merko.fdb", "delete from SIMBOL");
    const DemoDataResult marked = make_demo_data_folder(fresh, full);
    ASSERT_TRUE(marked.ok) << marked.error.toStdString();
    EXPECT_TRUE(marked.completed.isEmpty());
    EXPECT_EQ(value_of(fresh + "/1/merko.fdb", "select count(*) from SIMBOL").toInt(), 0);
    EXPECT_TRUE(ui->messages().empty()) << ui->messages().front().text.toStdString();
    reset_company_state();
}

// zeter-demo-data as a child process: its exit code and what it wrote, optionally with
// a limit on the size of any file it writes (a full disk), or as an unprivileged user
// (root writes into a read-only folder).
struct MakerRun {
    int exit_code = -1;
    QString output;
};

MakerRun run_maker(const QString& program, const QString& folder, const QString& lock_folder, qint64 file_size_limit,
                   bool as_nobody) {
    QProcess p;
    p.setProgram(program);
    p.setArguments({folder});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIREBIRD_LOCK", lock_folder);
    env.insert("TMPDIR", lock_folder);
    env.insert("HOME", lock_folder);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setChildProcessModifier([file_size_limit, as_nobody] {
        if (file_size_limit > 0) {
            // A write past the limit fails with EFBIG, as one on a full disk fails.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(file_size_limit), rlim_t(file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    });
    p.start();
    MakerRun r;
    if (!test::wait_for_child_end(p)) {
        r.output = "did not end";
        return r;
    }
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

class DemoDataFolderBadInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Root ignores file modes: the read-only runs then go as nobody, in a folder that
        // nobody can reach.
        as_nobody_ = ::geteuid() == 0;
        root_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zeter-demo-XXXXXX");
        if (as_nobody_) root_ = std::make_unique<QTemporaryDir>("/tmp/zeter-demo-XXXXXX");
        ASSERT_TRUE(root_->isValid());
        ASSERT_TRUE(QFile::setPermissions(root_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                             QFile::ReadOther | QFile::ExeOther));
        lock_ = root_->path() + "/zaklep";
        data_ = root_->path() + "/podatki";
        ASSERT_TRUE(QDir().mkpath(lock_) && QDir().mkpath(data_));
        // The engine's lock folder is the maker's own: one others may write is refused.
        ASSERT_EQ(::chmod(QFile::encodeName(lock_).constData(), 0700), 0);
        if (as_nobody_) {
            ASSERT_EQ(::chown(QFile::encodeName(lock_).constData(), 65534, 65534), 0);
        }
        open_to_all(data_);
        // Nobody starts a copy of the maker in the test's own folder (the build may lie in
        // a folder they may not enter).
        program_ = ZETER_DEMO_DATA_PROGRAM;
        QString why;
        if (as_nobody_) program_ = test::program_for_other_user(program_, root_->path() + "/program", &why);
        if (program_.isEmpty()) GTEST_SKIP() << "user nobody cannot start the maker: " << why.toStdString();
    }
    void TearDown() override {
        // Writable again, so that the folder can be removed.
        QDirIterator it(root_->path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) open_to_all(it.next());
    }
    static void open_to_all(const QString& folder) { ::chmod(QFile::encodeName(folder).constData(), 0777); }
    static void read_only(const QString& folder) { ::chmod(QFile::encodeName(folder).constData(), 0555); }
    MakerRun run(qint64 file_size_limit = 0) { return run_maker(program_, data_, lock_, file_size_limit, as_nobody_); }

    bool as_nobody_ = false;
    QString program_;
    std::unique_ptr<QTemporaryDir> root_;
    QString lock_;
    QString data_;
};

TEST_F(DemoDataFolderBadInput, AReadOnlyFolderIsAClearErrorAndTheNextRunCompletesTheFolder) {
    struct Case {
        const char* folder;  // made read-only, relative to the data folder
        const char* names;   // the file the error names
    };
    for (const Case& c : {Case{"", "/merko.ini"}, Case{"1", "/1/merko.fdb"}}) {
        SCOPED_TRACE(c.folder);
        const QString locked = data_ + (*c.folder ? QString("/") + c.folder : QString());
        ASSERT_TRUE(QDir().mkpath(locked));
        read_only(locked);
        const MakerRun r = run();
        EXPECT_EQ(r.exit_code, 1) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(data_ + c.names) && r.output.contains(QString::fromUtf8("ni mogoče"))) << r.output.toStdString();
        EXPECT_TRUE(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        open_to_all(locked);
    }
    // Made before the company folder: kept (the same file with the same rows; completing
    // it opens it, which changes its header), and the rest made.
    const QMap<QString, QStringList> register_before = test::database_rows(data_ + "/firme.fdb");
    ASSERT_FALSE(register_before.isEmpty());
    const ino_t register_file = file_number(data_ + "/firme.fdb");
    const MakerRun r = run();
    ASSERT_EQ(r.exit_code, 0) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains(data_ + "/firme.fdb")) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(data_ + "/1/merko.fdb")) << r.output.toStdString();
    EXPECT_EQ(file_number(data_ + "/firme.fdb"), register_file);
    EXPECT_EQ(test::database_rows(data_ + "/firme.fdb"), register_before);
    for (const QString& file : kDemoDatabases) EXPECT_TRUE(QFile::exists(data_ + "/" + file)) << file.toStdString();
    EXPECT_TRUE(stray_files(data_).isEmpty()) << stray_files(data_).join(", ").toStdString();

    // A folder of an earlier make on a read-only disk: a clear error, nothing changed.
    ASSERT_TRUE(QFile::remove(data_ + "/demo_verzija.txt"));
    const QByteArray data_before = file_digest(data_ + "/1/merko.fdb");
    const auto set_mode = [&](mode_t file_mode, mode_t folder_mode) {
        for (const QString& file : kDemoDatabases) ::chmod(QFile::encodeName(data_ + "/" + file).constData(), file_mode);
        for (const QString& folder : {data_, data_ + "/1", data_ + "/2"})
            ::chmod(QFile::encodeName(folder).constData(), folder_mode);
    };
    set_mode(0444, 0555);
    const MakerRun locked = run();
    set_mode(0666, 0777);
    EXPECT_EQ(locked.exit_code, 1) << locked.output.toStdString();
    EXPECT_TRUE(locked.output.contains(data_ + "/1/merko.fdb") &&
                locked.output.contains(QString::fromUtf8("ni mogoče dopolniti")))
        << locked.output.toStdString();
    EXPECT_EQ(file_digest(data_ + "/1/merko.fdb"), data_before);
    EXPECT_FALSE(QFile::exists(data_ + "/demo_verzija.txt"));
    const MakerRun writable = run();
    EXPECT_EQ(writable.exit_code, 0) << writable.output.toStdString();
    EXPECT_TRUE(QFile::exists(data_ + "/demo_verzija.txt"));
}

TEST_F(DemoDataFolderBadInput, AFullDiskLeavesNoHalfMadeDatabaseAndTheNextRunCompletesTheFolder) {
    // Room for the engine's lock files and the smaller databases, not for the largest.
    const MakerRun full = run(kDemoFileLimit);
    EXPECT_EQ(full.exit_code, 1) << full.output.toStdString();
    EXPECT_TRUE(full.output.contains(QString::fromUtf8("ni mogoče narediti"))) << full.output.toStdString();
    EXPECT_TRUE(stray_files(data_).isEmpty()) << stray_files(data_).join(", ").toStdString();
    QStringList present;
    for (const QString& file : kDemoDatabases) {
        if (!QFile::exists(data_ + "/" + file)) continue;
        present << file;
        // Whatever stands under a final name is complete.
        EXPECT_NO_THROW(test::database_rows(data_ + "/" + file)) << file.toStdString();
    }
    EXPECT_LT(present.size(), kDemoDatabases.size()) << present.join(", ").toStdString();

    const MakerRun again = run();
    ASSERT_EQ(again.exit_code, 0) << again.output.toStdString();
    for (const QString& file : kDemoDatabases) {
        EXPECT_TRUE(QFile::exists(data_ + "/" + file)) << file.toStdString();
        EXPECT_EQ(again.output.contains(data_ + "/" + file), !present.contains(file)) << file.toStdString();
    }
    EXPECT_EQ(value_of(data_ + "/1/merko.fdb", "select VREDNOST from PARAM where OPIS = 'VARNOSTNI_ARHIV'").toString().trimmed(), "1");
    EXPECT_TRUE(stray_files(data_).isEmpty()) << stray_files(data_).join(", ").toStdString();
}

// The error log goes to the test's folder for the scope.
struct DataFolderForLog {
    explicit DataFolderForLog(const QString& folder) : previous(current_company().direktorij) {
        current_company().direktorij = folder;
    }
    ~DataFolderForLog() { current_company().direktorij = previous; }
    QString previous;
};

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

    const DataFolderForLog data_folder(db.folder());
    const RegisterUpgradeResult r = upgrade_register_database_again(defs, db.connection_name());
    EXPECT_TRUE(r.failed_tables.isEmpty()) << r.failed_tables.join(",").toStdString();
    // Said once, as a line of the error log, and in no box.
    report_register_upgrade(r, "SYSDBA");
    EXPECT_TRUE(ui->messages().empty());
    QFile log(db.folder() + "/DBErr.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains("CENIK.CENA: decimalna mesta") && logged.contains("IMENA.IME: nabor znakov"))
        << logged.toStdString();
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

// A register that the program's user may not change (owned by SYSDBA, opened as MERKO):
// every statement of the upgrade that needs the owner fails, none of them opens a box, the
// upgrade goes on to its end, and the run says it once, with every failure in the error log.
TEST(RegisterThatMayNotBeChanged, TheRunSaysItOnceAndGoesOn) {
    test::TempDatabase db(1, {}, "firme.fdb");
    TDatoteke defs;
    defs.ime_programa = "ZAVIZ";
    define_register_tables(defs);
    test::CompanyDatabaseGuard company(db, defs);
    test::RecordingUiGuard ui;
    // An old register: ZAVIZ without GUID, columns on the server's own domains.
    db.exec("CREATE TABLE ZAVIZ (SIFRA INTEGER, NAZIV CHAR(40))");
    db.exec("INSERT INTO ZAVIZ VALUES (1, 'Prvo')");
    db.exec("CREATE TABLE UPORABNIK (ID INTEGER, IME CHAR(20), OPIS CHAR(30))");
    db.exec("CREATE TABLE CENIK (ID INTEGER, KOLICINA INTEGER, NAZIV CHAR(30))");
    db.connection().close();
    db.connection().definition().set_param("USER_NAME", "MERKO");
    db.connection().open();
    const DataFolderForLog data_folder(db.folder());
    const QString log = db.folder() + "/DBErr.log";

    const RegisterUpgradeResult r = upgrade_register_database_again(defs, db.connection_name());
    EXPECT_TRUE(r.ran);
    EXPECT_GE(r.errors.size(), 3) << r.errors.join("\n").toStdString();
    EXPECT_TRUE(ui->messages().empty()) << ui->messages().size();
    // The upgrade went on past the first refusal: every later step was tried and refused too.
    EXPECT_GE(r.errors.filter("no permission").size(), 3) << r.errors.join("\n").toStdString();

    report_register_upgrade(r, "MERKO");
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->messages()[0].kind, MessageKind::Warning);
    const QString said = test::unwrapped(ui->messages()[0].text);
    EXPECT_TRUE(said.contains("MERKO")) << said.toStdString();
    EXPECT_TRUE(said.contains(QString("Neuspelih stavkov: %1").arg(r.errors.size()))) << said.toStdString();
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << log.toStdString();
    EXPECT_GE(QString::fromUtf8(f.readAll()).count("Nadgradnja baze podjetij"), r.errors.size());

    // A second start in the same run does not say it again; an upgrade with nothing to say is silent.
    ui->clear_messages();
    report_register_upgrade(upgrade_register_database(defs, db.connection_name()), "MERKO");
    EXPECT_TRUE(ui->messages().empty());
    // Nothing of the register was lost.
    db.connection().close();
    db.connection().definition().set_param("USER_NAME", "SYSDBA");
    db.connection().open();
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM ZAVIZ")->field(0).as_integer(), 1);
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
