/*
 * Sets up everything one synchronisation run touches and takes it down again. The constructor
 * opens a database of the wanted dialect, makes it the current company, creates the tables and
 * points the settings at the loopback fake. It then replaces hooks that live outside the fixture:
 * the CA file, the time zone, the report opener and the trace factory. During run() the opener
 * turns each report into plain rows in `reports`, and the trace writes its rows into
 * LOGDAT_SIFRANT. The destructor undoes the hooks before it lets go of the company and the
 * database. It clears the trace factory and the CA file without restoring earlier ones, so two
 * fixtures must not overlap.
 */
#include "webservices/tests/sync_run_fixture.h"

#include "codelists/vp_n_sifrant.h"
#include "core/db/query.h"
#include "core/settings/settings.h"
#include "core/sql/executor.h"
#include "core/state/company_state.h"
#include "schema/domains.h"
#include "webservices/cloud/cloud_hooks.h"
#include "webservices/cloud/cloud_records.h"

namespace zeter::cloud {

namespace {

// Writes one LOGDAT_SIFRANT row per logged change through the executor, so that the row
// belongs to the run's transaction.
class TestTrace : public SifrantTrace {
public:
    void Init(const QString& table, const QString&, int) override { table_ = table; }
    // The code is kept as trimmed text for integer and text keys alike, because it is stored in
    // CHR_SIFRA, where the tests look it up.
    void ReadKey(db::Dataset& d) override { code_ = d.field(QStringLiteral("SIFRA")).as_string().trimmed(); }
    void ReadOldRecord(db::Dataset& d) override { old_ = d.field(QStringLiteral("SIFRA")).is_null() ? "" : "old"; }
    void ReadNewRecord(db::Dataset&) override {}
    void SetCode(const QString& code) override { code_ = code; }
    // The menu is read at the moment of logging. The fixture does not set it, so a row with the
    // menu the tests look for shows that the run had set it by then.
    bool LogChanges(int kind, bool, bool) override {
        return execute_sql_params(QStringLiteral("INSERT INTO LOGDAT_SIFRANT (IME_TABELE, CHR_SIFRA, OPRAVILO, MENU)"
                                                 " VALUES (:T, :S, :K, :M)"),
                                  {{"T", table_}, {"S", code_}, {"K", kind}, {"M", current_company().izbran_menu}});
    }
    void Done() override {}

private:
    QString table_, code_, old_;
};

}  // namespace

// Walks the table with its own cursor and leaves it after the last row.
std::vector<ReportRow> report_rows(memdata::MemDataset& t) {
    std::vector<ReportRow> rows;
    for (t.first(); !t.eof(); t.next()) {
        const auto s = [&](const char* f) { return t.field(QString::fromLatin1(f)).as_string().trimmed(); };
        // Of the two dates only their presence is kept. Their values depend on when the test
        // inserted its rows and could not be written into an expected list.
        rows.push_back({s("SIFRANT"), s("AKCIJA"), s("SIFRA"), s("POLJE"), s("STARA_VREDNOST"), s("NOVA_VREDNOST"),
                        !t.field(QStringLiteral("LOKALNO_DT")).is_null(),
                        !t.field(QStringLiteral("EMERKO_DT")).is_null()});
    }
    return rows;
}

void create_sync_tables(test::TempDatabase& db) {
    // The tables below spell out their column types and do not use these two domains.
    for (const auto& [tip, length] : {std::pair{u'C', 32}, {u'D', 0}})
        db.exec(create_domain_sql(QChar(tip), length, false));
    // Account codes are text, unlike the integer codes of the other lists, so tests can use a code
    // such as 9999' with a quote in it.
    db.exec("CREATE TABLE KONTO (SIFRA VARCHAR(8), NAZIV VARCHAR(70), SALDAKONTO INTEGER, DEVIZNI INTEGER,"
            " DAVCNI_KONTO INTEGER, S_MESTO INTEGER, S_MESTO1 INTEGER, S_MESTO2 INTEGER, S_MESTO3 INTEGER,"
            " VRSTA_KNJIGE INTEGER, STRAN_SALDAKONTI INTEGER, STRAN_DOVOLJENO_KNJIZENJE INTEGER)");
    db.exec("CREATE TABLE PARTNER (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), NAZIV2 VARCHAR(40),"
            " NASLOV VARCHAR(30), POSTA VARCHAR(30), MATICNA VARCHAR(10), DAVCNA VARCHAR(20), IDENT VARCHAR(20),"
            " DAVCNI_ZAVEZANEC INTEGER, DRZAVA INTEGER, ZIRO_RACUN VARCHAR(40), SEKTOR VARCHAR(10))");
    db.exec("CREATE TABLE SM (SIFRA INTEGER, NAZIV VARCHAR(70), SM2 INTEGER, SM3 INTEGER, NEAKTIVEN INTEGER)");
    db.exec("CREATE TABLE SM2 (SIFRA INTEGER, NAZIV VARCHAR(70), SM1 INTEGER, NEAKTIVEN INTEGER)");
    db.exec("CREATE TABLE SM3 (SIFRA INTEGER, NAZIV VARCHAR(70), NEAKTIVEN INTEGER)");
    db.exec("CREATE TABLE TIP_PF (SIFRA INTEGER, NAZIV VARCHAR(30), KONTO_DEBET VARCHAR(8), KONTO_KREDIT VARCHAR(8))");
    db.exec("CREATE TABLE DELITEV (SIFRA INTEGER, OPIS VARCHAR(40))");
    db.exec("CREATE TABLE DELITEV_POS (SIFRA INTEGER, SM INTEGER, SM2 INTEGER, SM3 INTEGER, PROCENT DOUBLE PRECISION)");
    // This index refuses a second item with the same three places under one key. The test of a
    // change that fails halfway relies on it.
    db.exec("CREATE UNIQUE INDEX DELITEV_POS_KLJUC ON DELITEV_POS (SIFRA, SM, SM2, SM3)");
    db.exec("CREATE TABLE VRSTA_KNJIGE_P (SIFRA INTEGER, NAZIV VARCHAR(40), UVOZ INTEGER, ZNOTRAJ_SKUPNOSTI INTEGER,"
            " JQ INTEGER, NEPREMICNINE INTEGER, POPRAVEK DOUBLE PRECISION, NE_GRE_V_DDV_O INTEGER)");
    db.exec("CREATE TABLE SKUPINA_VRSTA_KNJIGE_P (SIFRA INTEGER, NAZIV VARCHAR(40), DOVOLJENE_SIFRE VARCHAR(100),"
            " SIFRA_DAVEK INTEGER)");
    db.exec("CREATE TABLE SIMBOL (SIFRA INTEGER, NAZIV VARCHAR(40))");
    db.exec("CREATE TABLE LOGDAT (IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, "
            "KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), OPIS VARCHAR(80), "
            "POSTAJA VARCHAR(20), OPIS2 BLOB SUB_TYPE 1)");
    // Firebird pads CHAR columns with blanks, so values read from here need trimming, which text()
    // does.
    db.exec("CREATE TABLE LOGDAT_SIFRANT (IME_TABELE CHAR(30), IME_POLJA CHAR(30), IME_PROGRAMA CHAR(10), "
            "UPORABNIK CHAR(20), ID_UPORABNIK INTEGER, POSTAJA CHAR(20), OPRAVILO INTEGER, OPIS CHAR(80), MENU "
            "CHAR(20), OPIS2 CHAR(50), KDAJ TIMESTAMP, DATUM TIMESTAMP, INT_SIFRA INTEGER, CHR_SIFRA CHAR(30), "
            "INT_SIFRA2 INTEGER, OLD_INT_VAL INTEGER, OLD_CHR_VAL CHAR(80), OLD_DATE_VAL TIMESTAMP, OLD_REAL_VAL "
            "DOUBLE PRECISION, OLD_MEMO_VAL BLOB SUB_TYPE 1, NEW_INT_VAL INTEGER, NEW_CHR_VAL CHAR(80), "
            "NEW_DATE_VAL TIMESTAMP, NEW_REAL_VAL DOUBLE PRECISION, NEW_MEMO_VAL BLOB SUB_TYPE 1)");
    db.exec("CREATE TABLE TQ_PARAM (IME VARCHAR(40), VREDNOST_STR VARCHAR(100), VREDNOST_INT INTEGER, "
            "VREDNOST_DATE DATE, VREDNOST_DATETIME TIMESTAMP, VREDNOST_REAL DOUBLE PRECISION, "
            "VREDNOST_BLOB BLOB SUB_TYPE 1, UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, POSTAJA VARCHAR(20))");
    // Tests insert here without naming the columns, so the order of the columns must stay.
    db.exec("CREATE TABLE RELACIJE (IME_SIFRANTA CHAR(30), SIFRANT_IME_POLJA CHAR(30), IME_TABELE CHAR(30), "
            "TABELA_IME_POLJA CHAR(30), TABELA_IME_POLJA2 CHAR(30), TEKST_ZA_OBVESTILO CHAR(80))");
}

SyncRunFixture::SyncRunFixture(int dialect) {
    db_.emplace(dialect);
    defs_.ime_programa = "TQ";
    // The guard is built on the open database and on defs_, so both have to be ready before it.
    company_.emplace(*db_, defs_);
    current_company().RegKeyName = "TQ";
    current_company().izbrano_podjetje = 7;
    current_company().IBInfo.ver_firebird = true;
    create_sync_tables(*db_);
    parameters->values["E_MERKO_UPORABNIK"] = "sync-uporabnik";
    parameters->values["E_MERKO_GESLO"] = "sync-GESLO-77";
    parameters->values["DAVCNA_STEVILKA"] = "87654321";
    parameters->values["verzija_skupne_tabele"] = "1.10";  // LOGDAT has OPIS2
    write_setting(QString(), QStringLiteral("SYNC_EMERKO_URL"), fake.base(), RegistryRoot::CurrentUser);
    write_setting(QString(), QStringLiteral("VERZIJE_USER"), QStringLiteral("ana"), RegistryRoot::CurrentUser);
    cloud_hooks_ca_file() = fake.ca_file();
    previous_zone_ = sync_time_zone();
    // The comparison of code-list dates depends on the zone. A fixed one keeps the results the
    // same on every machine, and it must be the zone that cloud_date_for() uses.
    sync_time_zone() = QTimeZone("Europe/Ljubljana");
    // The rows are copied while the opener runs, so tests can read them after the run. The
    // function holds `this` and must be taken out before the fixture goes.
    previous_opener_ = set_change_report_opener([this](memdata::MemDataset& l, memdata::MemDataset& c, int database) {
        reports.push_back({report_rows(l), report_rows(c), database});
    });
    set_sifrant_trace_factory([] { return std::make_unique<TestTrace>(); });
}

SyncRunFixture::~SyncRunFixture() {
    set_sifrant_trace_factory({});
    set_change_report_opener(previous_opener_);
    sync_time_zone() = previous_zone_;
    cloud_hooks_ca_file().clear();
    // The guard was built on *db_, so it is released before the database.
    company_.reset();
    db_.reset();
}

std::string SyncRunFixture::iso(const QDateTime& d) { return cloud_date_time_text(d).toStdString(); }

std::string SyncRunFixture::cloud_date_for(const QDateTime& local, int seconds) {
    // Adding seconds in UTC cannot meet a change to or from summer time.
    const QDateTime wall(local.date(), local.time(), QTimeZone::utc());
    // The offset is the one valid on that date. A local 10:00 in winter has 3600 seconds, so with
    // `seconds` = 60 the result reads 11:01, and with -1800 it reads 10:30. In summer the offset
    // is 7200.
    const int offset = QTimeZone("Europe/Ljubljana").offsetFromUtc(QDateTime(local.date(), local.time(),
                                                                              QTimeZone("Europe/Ljubljana")));
    const QDateTime cloud = wall.addSecs(offset + seconds);
    return iso(QDateTime(cloud.date(), cloud.time()));
}

// Goes straight to the run for one database, without the entry point that also looks for a second
// one.
void SyncRunFixture::run(const SyncChoices& choices, int database) { sync_code_lists_for_database(choices, database); }

}  // namespace zeter::cloud
