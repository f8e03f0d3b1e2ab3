/*
 * Defines the tables of the companies database and of the shared one, and brings a companies
 * database up to those definitions. The upgrade reads the list of existing tables, then sends each
 * missing or outdated table through create_register_table, gathering statements, failures and
 * messages in one result. report_register_upgrade turns that result into log lines and a single
 * warning. The upgrade does not fill the definitions itself, so the caller must have them in defs
 * beforehand. One flag for the whole process lets it run once until it is cleared.
 */
#include "schema/companies/register_tables.h"

#include "core/memdata/mem_dataset.h"
#include "core/sql/db_error_log.h"
#include "core/sql/executor.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "schema/catalogue.h"
#include "schema/companies/company_register_row.h"
#include "schema/create_tables.h"
#include "schema/domains.h"

#include <memory>

namespace zeter {

namespace {

// Belongs to the process, not to a connection: after a run on one connection, a call for another
// does nothing until forget_register_upgrade.
bool upgrade_done = false;

void add(TDatoteke& defs, const QString& table, const QStringList& fields, const QStringList& indexes) {
    defs.dodaj(table, true, fields, indexes);
}

}  // namespace

// A field reads NAME:TYPE, as in NAZIV:C30, and an index entry may name several columns, separated
// by commas. A column added here to an existing table also needs a no_column check in
// upgrade_register_database; otherwise a database that already has the table and passes its other
// checks is not sent through create for it.
void define_register_tables(TDatoteke& d) {
    add(d, "ZAVIZ", company_register_field_definitions(), company_register_indexes());
    add(d, "FIRME_PODATKI", {"FIRMA:I", "DABL_CERT:L", "DABL_CERT_PASS:L"}, {"FIRMA"});
    add(d, "PARAM", {"AUTO_ID:A", "NAZIV:C30", "VREDNOST:C150"}, {"AUTO_ID", "NAZIV"});
    add(d, "UPORABNIK",
        {"AUTO_ID:A", "FIRMA:I", "NAZIV:C20", "IME_PROGRAMA:C10", "WIN_USER:C70", "GESLO:C80", "MENUJI:M",
         "OPOMBE:M", "JE_SKUPINA:B", "SKUPINA:C20", "OBV_SPR_GESLA:B", "DAT_SPR_GESLA:D", "NAPACNIH_VNOSOV:I",
         "SIFRA_SQL_STAVKA:I", "DOVOLJENI_IZPISI:M"},
        {"AUTO_ID", "FIRMA", "NAZIV", "IME_PROGRAMA", "WIN_USER"});
    add(d, "LOGDAT_ARHIV",
        {"AUTO_ID:A", "FIRMA:I", "PROGRAM:C10", "UPORABNIK:C20", "ID_UPORABNIK:I", "KDAJ:D", "OPRAVILO:C40",
         "OPIS:C80", "OPIS2:M", "DATOTEKA:C80", "WIN_USER:C70", "POSTAJA:C20", "BAZA_MERKO:B", "BAZA_PRILOGE:B",
         "BAZA_DOKUMENTI:B", "BAZA_FIRME:B", "PRETEKLA_LETA:C80"},
        {"AUTO_ID", "FIRMA", "PROGRAM", "UPORABNIK", "KDAJ", "OPRAVILO", "POSTAJA"});
    add(d, "UPORABNIK_PODATKI",
        {"AUTO_ID:A", "NAZIV:C20", "WIN_USER:C70", "IME:C30", "PRIIMEK:C30", "GSM:C20", "EMAIL:C80", "GESLO:C80",
         "OBV_SPR_GESLA:B", "DAT_SPR_GESLA:D", "NAPACNIH_VNOSOV:I", "NEAKTIVEN:B"},
        {"AUTO_ID", "NAZIV", "WIN_USER"});
    // Both rights tables share these lists, so a change here alters UPORABNIK_PRAVICE and
    // UPORABNIK_PRAVICE_V3 together.
    const QStringList rights_fields{"AUTO_ID:A",    "FIRMA:I",  "NAZIV:C20",          "IME_PROGRAMA:C10",
                                    "MENUJI:M",     "OPOMBE:M", "SIFRA_SQL_STAVKA:I", "DOVOLJENI_IZPISI:M"};
    const QStringList rights_indexes{"AUTO_ID", "FIRMA", "NAZIV", "IME_PROGRAMA"};
    add(d, "UPORABNIK_PRAVICE", rights_fields, rights_indexes);
    add(d, "UPORABNIK_PRAVICE_V3", rights_fields, rights_indexes);
    add(d, "UPORABNIK_SKRBNIK", {"AUTO_ID:A", "NAZIV:C20", "FIRMA:I"}, {"AUTO_ID", "NAZIV", "FIRMA"});
    add(d, "API_UPORABNIK",
        {"UPORABNIK:C40", "GESLO:V128", "NAZIV:C40", "IME:C40", "PRIIMEK:C40", "VKLOP:D", "IZKLOP:D", "BLOKADA:D",
         "AKTIVEN:B"},
        {"UPORABNIK"});
    add(d, "API_UPORABNIK_PRAVICE", {"AUTO_ID:A", "UPORABNIK:C40", "SIFRA_FIRME:I", "PRAVICE:M"},
        {"AUTO_ID", "UPORABNIK"});
    add(d, "API_MODUL", {"ID:I", "QOX:I", "TQV:I", "QUNTO:I", "JSON:M", "JSON_PODPIS:V128"}, {"ID"});
    add(d, "E_UPORABNIK", {"UPORABNIK:C40", "GESLO:V128", "IME:C40", "PRIIMEK:C40", "AKTIVEN:B"}, {"UPORABNIK"});
    add(d, "E_UPORABNIK_PRAVICE", {"AUTO_ID:A", "UPORABNIK:C40", "SIFRA_FIRME:I", "PRAVICE:M"},
        {"AUTO_ID", "UPORABNIK"});
    add(d, "E_UPARAM",
        {"ID_PARAM:A", "IME_PROGRAMA:C10", "UPORABNIK:C20", "OPIS:C40", "TIP:C2", "VREDNOST:C150"},
        {"ID_PARAM", "OPIS,IME_PROGRAMA,UPORABNIK", "UPORABNIK"});
    add(d, "E_UMPARAM", {"ID_PARAM:A", "IME_PROGRAMA:C10", "UPORABNIK:C20", "OPIS:C40", "VREDNOST:M"},
        {"ID_PARAM", "OPIS,IME_PROGRAMA,UPORABNIK", "UPORABNIK"});
    add(d, "OPRAVILO",
        {"AUTO_ID:A", "JOB:C100", "FIRMA:I", "OPIS:V128", "AKTIVEN:B", "NASTAVITVE:V1024", "PARAMETRI:V1024",
         "CRON_EXPRESSION:V256", "QO_OPRAVILO:I"},
        {"AUTO_ID"});
}

void define_shared_tables(TDatoteke& d) {
    add(d, "SK_PARAM", {"OPIS:C40", "VREDNOST:C150"}, {"OPIS"});
}

void create_register_table(const QString& table, TDatoteke& defs, const QString& connection,
                           RegisterUpgradeResult* result) {
    // Exceptions end here, so one table's failure does not stop the tables after it. The failure
    // is noted in the result; with a null result it is dropped.
    try {
        const KreirajVseResult r = kreiraj_vse(defs, table, false, connection, true);
        if (result) {
            result->statements << r.statements;
            // The same table can be tried several times in one run, UPORABNIK up to three times,
            // so a name is listed only once.
            for (const QString& t : r.failed_tables)
                if (!result->failed_tables.contains(t)) result->failed_tables << t;
        }
    } catch (...) {
        if (result && !result->failed_tables.contains(table)) result->failed_tables << table;
    }
}

RegisterUpgradeResult upgrade_register_database(TDatoteke& defs, const QString& connection) {
    RegisterUpgradeResult result;
    // ran stays false here, which keeps report_register_upgrade silent for a repeated call.
    if (upgrade_done) return result;
    result.ran = true;

    std::unique_ptr<memdata::MemDataset> list;
    std::unique_ptr<TSplash> splash;
    TSplash* previous_splash = defs.Pspl;
    GatheredMessages gathered;
    try {
        // If reading the list throws, the outer catch skips all the steps below, and the run still
        // counts as done.
        list = beri_seznam_tabel(defs, connection);
        // The list is read once: tables created below still count as missing later on,
        // and kreiraj_vse then finds them complete.
        auto missing = [&](const char* table) { return !table_in_list(QString::fromLatin1(table), *list); };
        auto no_column = [&](const char* table, const char* column) {
            return !polje_obstaja(defs, QString::fromLatin1(table), QString::fromLatin1(column), connection);
        };
        auto create = [&](const char* table) { create_register_table(QString::fromLatin1(table), defs, connection, &result); };
        // For statements that only fill rows: an exception neither stops the upgrade nor puts the
        // table among the failed ones.
        auto silent = [&](const QString& sql) {
            try {
                execute_sql(sql, false, connection);
            } catch (...) {
            }
        };

        // A database without ZAVIZ is taken as new: it gets the splash and one create call with no
        // table name before the single checks.
        const bool fresh = missing("ZAVIZ");
        if (fresh) {
            splash = std::make_unique<TSplash>();
            splash->Init(QStringLiteral("Trenutek..."));
            defs.Pspl = splash.get();
        }
        // The absence of API_UPORABNIK decides whether the column domains are set; once that table
        // exists, later runs skip this. It comes before any create call, so it works on the
        // columns the database had at the start.
        if (missing("API_UPORABNIK")) result.kept_columns = nastavi_rdb_domain_polja(defs, connection);
        if (fresh) create_register_table({}, defs, connection, &result);

        if (missing("PARAM")) create("PARAM");
        if (missing("UPORABNIK")) create("UPORABNIK");
        // One column stands for the state of the table: create passes the whole definition of
        // UPORABNIK, not just WIN_USER.
        if (no_column("UPORABNIK", "WIN_USER")) create("UPORABNIK");
        if (no_column("UPORABNIK", "SKUPINA")) create("UPORABNIK");
        if (missing("UPORABNIK_PODATKI")) create("UPORABNIK_PODATKI");
        if (no_column("UPORABNIK_PODATKI", "NEAKTIVEN")) create("UPORABNIK_PODATKI");
        if (missing("UPORABNIK_PRAVICE")) create("UPORABNIK_PRAVICE");
        if (missing("UPORABNIK_PRAVICE_V3")) create("UPORABNIK_PRAVICE_V3");
        if (missing("UPORABNIK_SKRBNIK")) create("UPORABNIK_SKRBNIK");
        // No missing check is needed for ZAVIZ, since its absence is what made the database fresh
        // above.
        if (no_column("ZAVIZ", "GUID")) create("ZAVIZ");
        if (missing("API_UPORABNIK")) create("API_UPORABNIK");
        if (missing("API_UPORABNIK_PRAVICE")) create("API_UPORABNIK_PRAVICE");
        // The check goes by the list read at the start, so on a fresh database it still holds and
        // the row with ID 1 is inserted even if the table was made above.
        if (missing("API_MODUL")) {
            create("API_MODUL");
            silent(QStringLiteral("INSERT INTO API_MODUL (ID, QOX, TQV, QUNTO, JSON, JSON_PODPIS) VALUES (1, 0, 0, 0, '', '')"));
        }
        // Meant for an API_MODUL from before the JSON columns: they are added and then emptied in
        // every row. A table just created with them does not come here.
        if (no_column("API_MODUL", "JSON")) {
            create("API_MODUL");
            silent(QStringLiteral("UPDATE API_MODUL SET JSON='', JSON_PODPIS=''"));
        }
        if (missing("E_UPORABNIK")) create("E_UPORABNIK");
        if (missing("E_UPORABNIK_PRAVICE")) create("E_UPORABNIK_PRAVICE");
        if (missing("OPRAVILO")) create("OPRAVILO");
        if (missing("FIRME_PODATKI")) create("FIRME_PODATKI");
        if (no_column("OPRAVILO", "QO_OPRAVILO")) create("OPRAVILO");
        if (missing("E_UPARAM")) create("E_UPARAM");
        if (missing("E_UMPARAM")) create("E_UMPARAM");
        if (missing("LOGDAT_ARHIV")) create("LOGDAT_ARHIV");
        if (no_column("LOGDAT_ARHIV", "DATOTEKA")) create("LOGDAT_ARHIV");
    } catch (...) {
        // The mark is set whatever the outcome; the next run tries again.
    }
    // Stands after the catch so that it also runs when a step threw. defs outlives this function
    // and the splash does not, so the old pointer must be put back before returning.
    if (splash) {
        splash->Done();
        defs.Pspl = previous_splash;
    }
    // Set after a failed run too, so a further attempt in the same process needs
    // upgrade_register_database_again.
    upgrade_done = true;
    result.errors = gathered.texts();
    return result;
}

void report_register_upgrade(const RegisterUpgradeResult& result, const QString& user) {
    if (!result.ran) return;
    const QString log_class = QStringLiteral("Nadgradnja baze podjetij");
    // Columns that kept their type are only logged; by themselves they do not bring up the
    // warning.
    if (!result.kept_columns.isEmpty())
        log_connection_error(log_class, QStringLiteral("Stolpci, ki so ostali na svojem tipu: ") +
                                            result.kept_columns.join(QStringLiteral("; ")));
    if (result.errors.isEmpty() && result.failed_tables.isEmpty()) return;
    for (const QString& e : result.errors) {
        QString line = e;
        // The pair is replaced before the single newline, so a Windows line end becomes one blank
        // and no carriage return is left in the log line.
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
        log_connection_error(log_class, line);
    }
    QString text = QStringLiteral("Baze podjetij ni bilo mogoče nadgraditi do konca");
    if (!user.isEmpty())
        text += QStringLiteral(" (uporabnik %1 verjetno nima pravice za spreminjanje baze)").arg(user);
    text += QStringLiteral(".\r\nNeuspelih stavkov: %1").arg(result.errors.size());
    if (!result.failed_tables.isEmpty())
        text += QStringLiteral("; tabele: ") + result.failed_tables.join(QStringLiteral(", "));
    text += QStringLiteral(".\r\nProgram nadaljuje z bazo, kakršna je. Napake so zapisane v dnevnik napak.");
    // Only the box cuts the first error to 1000 characters; the log lines above carry the full
    // texts.
    if (!result.errors.isEmpty()) text += QStringLiteral("\r\n\r\nPrva napaka:\r\n") + result.errors.first().left(1000);
    show_warning(text);
}

RegisterUpgradeResult upgrade_register_database_again(TDatoteke& defs, const QString& connection) {
    // Without clearing the flag first, the call below would return at once with ran false.
    forget_register_upgrade();
    return upgrade_register_database(defs, connection);
}

void forget_register_upgrade() { upgrade_done = false; }

}  // namespace zeter
