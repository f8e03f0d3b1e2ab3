/*
 * Runs the synchronisation of the chosen code lists against one cloud database, and against a
 * second one if the parameters name it. A SyncRun carries the local tables, the client, the
 * progress window and the two change tables through the run. The order is fixed: hash columns are
 * prepared, local tables read, the login made, then the steps run one list at a time. Errors
 * thrown on the way are shown and logged in one place, and the report comes last, after the
 * queries and the client have been released.
 */
#include "webservices/sync/sync_run.h"

#include "codelists/vp_n_sifrant.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/sql/activity_log.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/system/clock.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "webservices/cloud/cloud_hooks.h"
#include "webservices/cloud/cloud_parameters.h"
#include "webservices/sync/change_table.h"
#include "webservices/sync/sync_hash_tables.h"
#include "webservices/sync/sync_report.h"
#include "webservices/sync/sync_steps.h"

namespace zeter::cloud {

namespace {

constexpr qint64 kLoginMinutes = 20;

// A static inside the function exists from its first use, whatever the order in which other
// globals are set up. The reference lets the setter below replace it.
ChangeReportOpener& report_opener() {
    static ChangeReportOpener opener;
    return opener;
}

// Opens the query and builds an index from code to row number, which LocalTable::find() later uses
// to jump to the row. The query must return a field SIFRA. Rows are counted from 0, so codes 5, 5,
// 7 give the entries 5 at 0 and 7 at 2.
void read_table(LocalTable& table, const QString& sql) {
    if (!odpri_q(sql, table.rows, QString()))
        throw SyncSqlError(QStringLiteral("Ne morem prebrati: ") + sql);
    db::Query& q = *table.rows;
    const int code = q.field_index(QStringLiteral("SIFRA"));
    if (code < 0) throw SyncSqlError(QStringLiteral("Poizvedba nima polja SIFRA: ") + sql);
    const int count = q.record_count();
    table.by_code.reserve(count);
    int row = 0;
    for (q.first(); !q.eof(); q.next(), ++row) {
        // The first row of a code wins (DELITEV_POS holds several per key).
        const QString key = q.field(code).as_string().trimmed();
        if (!table.by_code.contains(key)) table.by_code.insert(key, row);
    }
    // Back to the start, as the indexing loop leaves the query at its end.
    q.first();
}

// Gives the name put before the message in the text shown and logged. What is neither a CloudError
// nor a DbException is called plain "Exception".
QString error_class(const std::exception& e) {
    if (const auto* c = dynamic_cast<const CloudError*>(&e)) return c->type_name();
    if (dynamic_cast<const db::DbException*>(&e)) return db::DbException::class_name();
    return QStringLiteral("Exception");
}

QString error_message(const std::exception& e) {
    if (const auto* c = dynamic_cast<const CloudError*>(&e)) return c->message();
    if (const auto* d = dynamic_cast<const db::DbException*>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}

}  // namespace

bool& cloud_sync_allowed() {
    static bool allowed = false;
    return allowed;
}

// Gives an empty text when the setting is missing or blank, and sync_base_address() passes that
// on.
QString sync_default_base_address() {
    // The host is the deployment's: no address is built in.
    return read_setting(QString(), QStringLiteral("SYNC_EMERKO_DEFAULT_URL"), QString(), false,
                        RegistryRoot::CurrentUser)
        .toString()
        .trimmed();
}

QString sync_address_missing_text() {
    return QStringLiteral("Naslov sinhronizacije z eMerko ni nastavljen: v nastavitvah uporabnika nastavite "
                          "SYNC_EMERKO_URL (ali SYNC_EMERKO_DEFAULT_URL) na naslov storitve, na primer "
                          "https://strežnik/api/v1.");
}

// The user's own address comes before the default. One made only of blanks counts as not set, and
// with neither set the result is empty, which the run checks before doing anything else.
QString sync_base_address() {
    const QString own =
        read_setting(QString(), QStringLiteral("SYNC_EMERKO_URL"), QString(), false, RegistryRoot::CurrentUser)
            .toString()
            .trimmed();
    return own.isEmpty() ? sync_default_base_address() : own;
}

// Taken from the system once, at the first call, and changeable through the reference; a later
// change of the system's zone is not followed.
QTimeZone& sync_time_zone() {
    static QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

// On success the query itself is moved to the row found, so the fields are then read from rows.
// The code is trimmed as the index keys were, so padding does not matter. A table that was not
// read, or is already released, finds nothing.
bool LocalTable::find(const QString& code) {
    if (!rows) return false;
    const auto it = by_code.constFind(code.trimmed());
    if (it == by_code.constEnd()) return false;
    return rows->move_to(*it);
}

// Uses the name of the database exception, so a failed read is reported under the same class as an
// error from the database layer.
QString SyncSqlError::type_name() const { return db::DbException::class_name(); }

SyncRun::SyncRun(const SyncChoices& c, int number) : choices(c), database(number) {}

// Closes the progress window on every way out. The run may have called Done() already, so Done()
// has to bear being repeated.
SyncRun::~SyncRun() {
    if (progress) progress->Done();
}

QString SyncRun::local_side() const { return current_company().RegKeyName; }

void SyncRun::set_progress_text(const QString& text) {
    if (progress) progress->SetText(text, true);
}

void SyncRun::step_progress(int position, int count) {
    if (progress) progress->SetProgress(position, count);
}

// Setting a factory returns the one before it, which is how the current one is read here. It goes
// back as a copy because it is still called below. With none installed the result is null.
std::unique_ptr<SifrantTrace> SyncRun::new_trace() const {
    // The installed factory, put back at once.
    SifrantTraceFactory factory = set_sifrant_trace_factory({});
    set_sifrant_trace_factory(factory);
    return factory ? factory() : nullptr;
}

// Reads just the tables of the chosen lists; the others keep null rows. A failing query throws
// SyncSqlError and ends the reading.
void read_local_tables(SyncRun& run) {
    const SyncChoices& c = run.choices;
    if (c.accounts) read_table(run.konto, QStringLiteral("SELECT * FROM KONTO"));
    // PARTNER is read with named columns, unlike the other tables, so a step that needs a further
    // field must have it added here. SYNC_HASH and SYNC_HASH_DATE have to exist by now.
    if (c.partners)
        read_table(run.partner,
                   QStringLiteral("SELECT SIFRA, SYNC_HASH, SYNC_HASH_DATE,NAZIV, NAZIV2, NASLOV, POSTA, DAVCNA, IDENT,"
                                  " ZIRO_RACUN, DAVCNI_ZAVEZANEC, DRZAVA, MATICNA, SEKTOR FROM PARTNER"));
    if (c.sm) read_table(run.sm, QStringLiteral("SELECT * FROM SM"));
    if (c.sm2) read_table(run.sm2, QStringLiteral("SELECT * FROM SM2"));
    if (c.sm3) read_table(run.sm3, QStringLiteral("SELECT * FROM SM3"));
    if (c.distribution) {
        read_table(run.delitev, QStringLiteral("SELECT * FROM DELITEV"));
        read_table(run.delitev_pos, QStringLiteral("SELECT * FROM DELITEV_POS"));
    }
    if (c.tip_pf) read_table(run.tip_pf, QStringLiteral("SELECT * FROM TIP_PF"));
}

// Returns true while the login can still be used. Whole minutes are compared, so after 20 minutes
// 59 seconds the value is 20 and the login stands; from 21 minutes on it is renewed. If that
// fails, login_lost is set and false tells the caller to stop.
bool renew_sync_login_if_stale(SyncRun& run) {
    const qint64 minutes = (clock().now_ms() - run.login_ms) / 60000;
    if (minutes <= kLoginMinutes) return true;
    if (run.client && run.client->PrijavaSync(run.login_user, true, run.database)) {
        // Counted from the moment the new login succeeded, not from when it was asked for.
        run.login_ms = clock().now_ms();
        return true;
    }
    if (run.progress) run.progress->Done();
    run.login_lost = true;
    return false;
}

// Runs one database from start to finish. inspect, when given, receives the run after its queries
// and client are released, so it can look at the change tables and flags but not at local rows.
void sync_code_lists_for_database(const SyncChoices& c, int database, const std::function<void(SyncRun&)>& inspect) {
    SyncRun run(c, database);
    run.base_address = sync_base_address();
    if (run.base_address.isEmpty()) {
        // Nothing is prepared or sent without an address.
        show_error(sync_address_missing_text());
        log_activity(QStringLiteral("1E"), QStringLiteral("007"), QString(), QStringLiteral("Napaka - 1E"),
                     sync_address_missing_text(), QString());
        if (inspect) inspect(run);
        return;
    }
    try {
        // Must come before the reading: it adds the columns SYNC_HASH and SYNC_HASH_DATE that the
        // PARTNER query names.
        prepare_sync_hash_tables(c.accounts, c.partners, c.sm, c.sm2, c.sm3, c.book_kinds, c.distribution, c.tip_pf,
                                 c.symbols);
        read_local_tables(run);
        run.login_user =
            read_setting(QString(), QStringLiteral("VERZIJE_USER"), QString(), false, RegistryRoot::CurrentUser)
                .toString()
                .toUpper();
        log_activity(QString(), QStringLiteral("007"), QString(),
                     QStringLiteral("Sinhronizacija šifrantov eMerko ") +
                         cloud_parameter_text(QStringLiteral("DAVCNA_STEVILKA")),
                     QString(), QString());
        run.progress = std::make_unique<TSplash>();
        run.progress->Init(QStringLiteral("Povezava na eMerko...") + cloud_database_caption(database));
        run.local_changes = create_change_table();
        run.cloud_changes = create_change_table();

        run.client = std::make_unique<TSynceMerkoAPIClient>(run.base_address);
        run.client->ca_file = cloud_hooks_ca_file();
        // The client gets a plain pointer, so the progress window must exist for as long as the
        // client is in use.
        run.client->progress = run.progress.get();  // its cancel ends a stalled call
        if (!run.client->PrijavaSync(run.login_user, true, database)) {
            run.progress->Done();
            return;
        }
        // Start of the period that renew_sync_login_if_stale() measures.
        run.login_ms = clock().now_ms();

        bool go_on = true;
        if (c.accounts) sync_accounts(run);
        // Partners are the one step here that can stop the run by its result. On false the
        // remaining lists are skipped and completed is not set, so no report follows, though
        // changes to accounts have already been made.
        if (c.partners) go_on = sync_partners(run);
        if (go_on) {
            if (c.sm) sync_sm(run);
            if (c.sm2) sync_sm2(run);
            if (c.sm3) sync_sm3(run);
            if (c.tip_pf) sync_tip_pf(run);
            if (c.distribution) sync_distribution_keys(run);
            if (c.book_kinds) sync_book_kinds(run);
            if (c.symbols) sync_symbols(run);
            run.completed = true;
        }
    } catch (const std::exception& e) {
        if (run.progress) run.progress->Done();
        const QString text = error_class(e) + " - " + error_message(e);
        show_error(text);
        // The failure may come before the client is made, for instance while preparing the hash
        // tables; the log part is then empty.
        const QString log = run.client ? run.client->LogNapaka : QString();
        log_activity(QStringLiteral("1E"), QStringLiteral("007"), QString(), QStringLiteral("Napaka - 1E"),
                     text + "\n" + "Prijava na " + run.base_address + "\n" + log, QString());
        run.completed = false;
    }

    // The local queries are closed here, before inspect and the modal report, which would
    // otherwise keep them open for as long as the user reads.
    for (LocalTable* t : {&run.konto, &run.partner, &run.sm, &run.sm2, &run.sm3, &run.tip_pf, &run.delitev,
                          &run.delitev_pos})
        t->rows.reset();
    run.client.reset();
    if (run.progress) run.progress->Done();
    if (inspect) inspect(run);
    // A run without changes shows the report only if show_report_always is set; a run that did not
    // complete shows none.
    if (run.completed && run.local_changes && run.cloud_changes &&
        (c.show_report_always || run.local_changes->record_count() > 0 || run.cloud_changes->record_count() > 0))
        show_change_report(*run.local_changes, *run.cloud_changes, database);
}

void synchronise_code_lists_with_cloud(bool show_report_always, bool accounts, bool partners, bool sm, bool sm2,
                                       bool sm3, bool book_kinds, bool distribution, bool tip_pf, bool symbols) {
    // The values are matched to the members of SyncChoices by position. All are bool, so the
    // compiler would not notice two of them swapped.
    const SyncChoices c{show_report_always, accounts, partners, sm, sm2, sm3, book_kinds, distribution, tip_pf, symbols};
    sync_code_lists_for_database(c, 0);
    bool ok = false;
    // An empty or non-numeric parameter leaves ok false, and 0 also means no second database; "2"
    // starts a second run with number 2. That run takes place whatever the outcome of the first,
    // and reads the local tables afresh, so it sees what the first one changed.
    const int second = cloud_parameter_text(QStringLiteral("E_MERKO_ST_BAZE2")).trimmed().toInt(&ok);
    if (ok && second != 0) sync_code_lists_for_database(c, second);
}

// An installed opener takes the place of the built-in form entirely.
void show_change_report(memdata::MemDataset& local_changes, memdata::MemDataset& cloud_changes, int database) {
    if (report_opener()) report_opener()(local_changes, cloud_changes, database);
    else open_change_report_form(local_changes, cloud_changes, database);
}

// Returns the previous opener so that the caller can put it back later; an empty one brings back
// the built-in form.
ChangeReportOpener set_change_report_opener(ChangeReportOpener opener) {
    ChangeReportOpener previous = std::move(report_opener());
    report_opener() = std::move(opener);
    return previous;
}

}  // namespace zeter::cloud
