/*
 * Opens queries, whole tables and SQL over datasets in memory, and tests whether tables and fields
 * exist. Most openers take the same path: an empty connection name becomes the default one, a new
 * object replaces the caller's, its options are set, and a failed open is logged and turned into
 * false. odpri_q is the centre, since its short form, odpri_datq and table_exists run through it
 * and so share its retries. A live query also needs an update table with key fields, which
 * set_update_target works out before the open. The openers report to the SQL monitor and, when
 * switched on, to the trace.
 */
#include "core/sql/open_helpers.h"
#include "core/sql/open_qx_params.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/memdata/sql_over_datasets.h"
#include "core/paths/oracle_names.h"
#include "core/sql/db_error_log.h"
#include "core/sql/executor.h"
#include "core/sql/live_row_writer.h"
#include "core/sql/sql_error_report.h"
#include "core/sql/secret_masking.h"
#include "core/sql/sql_monitor.h"
#include "core/sql/sql_trace.h"
#include "core/sql/table_dataset.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "core/system/clock.h"
#include "core/ui/messages.h"

#include <QDateTime>

#include <algorithm>

namespace zeter {

namespace {

QString connection_or_default(const QString& name) { return name.isEmpty() ? default_connection_name() : name; }

// The end time is taken here, so callers must call this after the work they measure. Nothing is
// recorded while Aktiviran is off; when it is on, either ZapisVsehDogodkov or the caller's own
// switch is enough.
void monitor(const char* kind, const QString& sql, const QString& connection, const QDateTime& start, bool enabled) {
    auto& mon = sql_monitor_buffer();
    if (mon.Aktiviran && (mon.ZapisVsehDogodkov || enabled))
        sql_monitor_add(QString::fromLatin1(kind), sql, connection, start, QDateTime::currentDateTime());
}

}  // namespace

// Works on an upper-cased copy, so the name comes back in upper case: "select * from items where
// id=1" is cut to "ITEMS WHERE ID=1" and then to "ITEMS". Without a FROM the result is empty, and
// set_update_target then leaves the query alone.
QString update_table_of_sql(const QString& sql) {
    QString s = sql.toUpper().trimmed();
    // Line breaks become spaces so that a FROM at the end of a line is still found by the search
    // for "FROM " with a space.
    s.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
    const int from = s.indexOf(QLatin1String("FROM "));
    if (from < 0) return {};
    s = s.mid(from + 5).trimmed();
    return strip_schema(s.section(' ', 0, 0));
}

// Sets the table and the keys together or not at all: any early return leaves both members of the
// query as they were. Names given by the caller win over those worked out from the SQL and the
// indexes.
void set_update_target(db::Query& query, const QString& sql, const QString& connection_name,
                       const QString& update_table_in, const QString& key_fields_in) {
    const QString table = update_table_in.isEmpty() ? update_table_of_sql(sql) : update_table_in;
    if (table.isEmpty()) return;
    QString keys = key_fields_in;
    if (keys.isEmpty()) {
        // Only the index definitions are needed, not the table's rows.
        std::vector<IndexDefinition> indexes;
        try {
            indexes = read_index_definitions(connection_or_default(connection_name), table);
        } catch (const db::DbException& e) {
            // A failed lookup is logged and shown but does not stop the caller: keys stays empty,
            // no update target is set, and odpri_q goes on to open the query.
            log_connection_error(db::DbException::class_name(), e.message());
            show_warning("Ne morem odpreti tabele " + table + "!\r\n" + e.message());
        }
        // Only a primary or unique index names one row; a table without one stays read-only.
        const IndexDefinition* pick = nullptr;
        // The first primary or unique index in the order returned is taken, so a unique index
        // listed before the primary one wins. Two fields A and B become "A;B".
        for (const auto& d : indexes)
            if (!pick && (d.primary || d.unique)) pick = &d;
        if (pick) keys = pick->fields.join(';');
    }
    if (keys.isEmpty()) return;
    query.update_table = table;
    query.key_fields = keys;
}

// Prepares the query completely before opening it, then repeats the open after a lost connection.
// The old object behind `query` is destroyed at once, so pointers into it must not be kept across
// this call.
bool odpri_q(const QString& sql_in, std::unique_ptr<db::Query>& query, const OdpriQOptions& o) {
    QString sql = sql_in;
    // Oracle does not accept a closing semicolon in a single statement. Only one that is the very
    // last character is replaced; with a space after it, it stays.
    if (current_company().driver == 'O' && sql.endsWith(';')) sql[sql.size() - 1] = ' ';
    const QString connection = connection_or_default(o.connection_name);
    const QDateTime start = QDateTime::currentDateTime();

    query = std::make_unique<db::Query>();
    query->set_connection_name(connection);
    if (o.live) make_live(*query, o.show_errors);
    query->set_param_create(o.create_params || !o.params.isEmpty());
    // Names and values come in pairs, so an odd count would leave a name without its value; the
    // query is handed back unopened.
    if (o.params.size() % 2 != 0) {
        show_error(QStringLiteral("Odpri-Q: Obvezno mora biti sodo število parametrov!"));
        return false;
    }
    for (int i = 0; i + 1 < o.params.size(); i += 2) query->set_param(o.params[i], o.params[i + 1]);
    query->set_select_only(o.select_only);
    // A statement with SELECT FIRST 0, such as the one from odpri_datq, skips the index lookup and
    // takes the table and keys exactly as given, even when they are empty.
    if (o.live && o.find_update_target && !sql.toUpper().contains(QLatin1String("SELECT FIRST 0")))
        set_update_target(*query, sql, connection, o.update_table, o.key_fields);
    else if (o.live) {
        query->update_table = o.update_table;
        query->key_fields = o.key_fields;
    }
    // A small rowset is raised to 50: 0 stays 0, 10 becomes 50 and 200 stays 200.
    if (o.rowset_size < 1)
        query->set_rowset_size(0);
    else
        query->set_rowset_size(o.rowset_size < 50 ? 50 : o.rowset_size);
    query->set_forward_only(o.forward_only);
    query->set_window_size(o.window_size);
    query->set_sql(sql);

    bool ok = false;
    int attempt = 0;
    // attempt counts the failed opens, and -1 ends the loop after success or when giving up. On
    // the main connection a loss allows 10 retries, so at most 11 opens; on another connection
    // only a broken one is retried, twice, so at most 3 opens.
    while (attempt >= 0) {
        try {
            query->open();
            ok = true;
            attempt = -1;
        } catch (const db::DbException& e) {
            // From here on only the masked message is used, for the log, the tests for a lost
            // connection and the message box, so the raw text must not be passed on.
            const QString message = mask_secret_message(e.message(), sql);
            log_connection_error(db::DbException::class_name(), message);
            db::Connection* m = main_connection();
            bool retry = false;
            if (m && connection == m->name() && (is_network_loss(message) || is_broken_connection(message))) {
                clock().wait_ms(200);
                ++attempt;
                // Another open over a dead connection would fail the same way, so the main
                // connection is renewed before the loop goes round.
                reconnect_main_connection();
                retry = attempt <= 10;
            } else if (is_broken_connection(message)) {
                clock().wait_ms(200);
                ++attempt;
                retry = attempt <= 2;
            }
            if (!retry) {
                attempt = -1;
                query->close();
                if (o.show_errors) show_sql_error(QString(), sql, message, QString());
            }
        }
    }
    // Reached after success and failure alike; the time recorded includes the waits and retries.
    monitor("Odpri-Q", sql, connection, start, sql_monitor_buffer().ZapisQry);
    if (command_switches().open_trace_on) trace_sql(sql, connection);
    return ok;
}

bool odpri_q(const QString& sql, std::unique_ptr<db::Query>& query, const QString& connection_name) {
    OdpriQOptions o;
    o.connection_name = connection_name;
    return odpri_q(sql, query, o);
}

// Opens once, without the retries of odpri_q, and always shows an error. The list "ID", "5" gives
// the parameter ID the text 5.
bool odpri_q_param(const QString& sql, std::unique_ptr<db::Query>& query, const QStringList& list,
                   const QString& connection_name) {
    const QString connection = connection_or_default(connection_name);
    const QDateTime start = QDateTime::currentDateTime();
    query = std::make_unique<db::Query>();
    query->set_connection_name(connection);
    query->set_param_create(true);
    query->set_sql(sql);
    if (list.size() % 2 != 0) {
        show_error(QStringLiteral("Odpri-Q-Param: Obvezno mora biti sodo število parametrov!"));
    } else {
        for (int i = 0; i + 1 < list.size(); i += 2) query->set_param(list[i], list[i + 1]);
    }
    bool ok = false;
    try {
        query->open();
        ok = true;
    } catch (const db::DbException& e) {
        const QString message = mask_secret_message(e.message(), sql);
        log_connection_error(db::DbException::class_name(), message);
        show_sql_error(QString(), sql, message, QString());
    }
    monitor("Odpri-Q-Param", sql, connection, start, sql_monitor_buffer().ZapisQry);
    if (command_switches().open_trace_on) trace_sql(sql, connection);
    return ok;
}

// The table name is upper-cased and qualified for the company before the open. warn decides both
// the message about a failed open and the reports of later writes, while the log gets the failure
// either way.
bool odpri_dat(const QString& table, std::unique_ptr<TableDataset>& dataset, const QString& connection_name,
               bool warn, const QString& filter, int company) {
    const QString connection = connection_or_default(connection_name);
    const QDateTime start = QDateTime::currentDateTime();
    dataset = std::make_unique<TableDataset>();
    dataset->set_connection_name(connection);
    dataset->table_name = qualified_table_name(table.toUpper(), company);
    dataset->filter = filter;
    make_live(*dataset, warn);
    bool ok = false;
    try {
        dataset->open_table();
        ok = true;
    } catch (const db::DbException& e) {
        log_connection_error(db::DbException::class_name(), e.message());
        if (warn) show_warning("Ne morem odpreti tabele " + table + "!\r\n" + e.message());
    }
    monitor("Odpri-Dat", table, connection, start, sql_monitor_buffer().ZapisTbl);
    if (command_switches().open_trace_on) trace_sql("Odpri-Dat: " + table, connection);
    return ok;
}

// Selects zero rows, so the query knows the fields of the table but holds no data. The table name
// goes into the SQL as given, without the upper-casing and company qualification that odpri_dat
// does.
bool odpri_datq(const QString& table, std::unique_ptr<db::Query>& query, const QString& connection_name,
                const QString&, bool find_update_target, const QString& key_fields) {
    // A filter is not applied to this query (it only appends rows).
    OdpriQOptions o;
    o.live = true;
    o.connection_name = connection_name;
    o.show_errors = true;
    o.find_update_target = find_update_target;
    o.update_table = table;
    o.key_fields = key_fields;
    o.create_params = true;
    return odpri_q("SELECT FIRST 0 * FROM " + table, query, o);
}

// Asks the database's own catalogue, where ordinary names are stored in upper case. False does not
// prove that the table is missing: an unsupported driver or a failed lookup gives it too.
bool table_exists(const QString& table_in, const QString& connection_name, int company) {
    if (table_in.isEmpty()) return false;
    const QString table = table_in.toUpper();
    const TDatoteke* defs = table_definitions();
    // The loaded table definitions decide the driver; the current company is asked only when there
    // are none.
    const QChar driver = defs ? defs->driver : current_company().driver;
    QString sql;
    if (driver == 'I')
        sql = "SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME=" + sql_quote(table);
    else if (driver == 'O')
        sql = "SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER=" + sql_quote(oracle_schema(company)) +
              " AND TABLE_NAME=" + sql_quote(table);
    else
        return false;
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection_name;
    if (!odpri_q(sql, q, o)) return false;
    try {
        return !q->is_empty();
    } catch (const db::DbException&) {
        return false;
    }
}

// table_exists comes first so that a missing table gives false instead of an exception from the
// open below. The names are compared without regard to case.
bool field_exists(const QString& field, const QString& table, const QString& connection_name, int company) {
    if (field.isEmpty()) return false;
    if (!table_exists(table, connection_name, company)) return false;
    db::Query q;
    q.set_connection_name(connection_or_default(connection_name));
    q.set_sql("SELECT FIRST 0 * FROM " + qualified_table_name(table.toUpper(), company));
    q.open();  // an error reaches the caller
    const QString wanted = field.toUpper();
    for (const auto& f : q.field_defs())
        if (f.name.toUpper() == wanted) return true;
    return false;
}

// Returns false without reopening when the query is not in Browse state. True means the query
// stands on a usable place, not always on the same row: if that row is gone, the old position is
// used.
bool refresh_keep_position(db::Query& query) {
    if (query.state() != db::EditState::Browse) return false;  // an edit is never dropped here
    // Position and key values must be read before open(), which replaces the rows they come from.
    const int pos = query.position();
    const QStringList keys = query.key_field_list();
    const QVariantList wanted = pos >= 0 ? query.key_values() : QVariantList();
    query.open();  // an error of the refresh reaches the caller
    try {
        // The row is found again by its key: rows before it may have come or gone.
        if (!keys.isEmpty() && !wanted.isEmpty()) {
            std::vector<int> cols;
            // The columns are looked up again after the reopen; a key field that is no longer
            // there makes every comparison fail, so the search falls through to the old position.
            for (const QString& k : keys) cols.push_back(query.field_index(k));
            auto is_wanted = [&](const db::Row& row) {
                for (std::size_t i = 0; i < cols.size(); ++i)
                    if (cols[i] < 0 || row[static_cast<std::size_t>(cols[i])] != wanted[static_cast<int>(i)]) return false;
                return true;
            };
            // A windowed query looks in the window around the old place first.
            if (query.windowed() && query.hold_row(std::min(pos, std::max(query.record_count() - 1, 0)))) {
                // Held rows are counted from the start of the window: with base 100, held row 5 is
                // row 105 of the query.
                const int base = query.first_held_row();
                for (int i = 0; i < query.held_count(); ++i)
                    if (is_wanted(query.rows()[static_cast<std::size_t>(i)]) && query.move_to(base + i)) return true;
            }
            // Goes through the rows from the first until move_to fails, so on a large result a row
            // that has vanished costs a full pass.
            for (int r = 0; query.move_to(r); ++r) {
                bool same = true;
                for (std::size_t i = 0; i < cols.size() && same; ++i)
                    same = cols[i] >= 0 && query.value(cols[i]) == wanted[static_cast<int>(i)];
                if (same) return true;
            }
        }
        // Example: the query stood on row 9 and now has only 6 rows, so move_to(9) fails and the
        // last row is taken.
        if (pos >= 0 && !query.move_to(pos)) query.last();
        return true;
    } catch (const db::DbException&) {
        return false;
    }
}

namespace {

// The alias count is tested before result is replaced, so a mismatch leaves the caller's old
// dataset in place. Any later failure leaves a new dataset there instead.
bool open_qx(const QString& sql, std::unique_ptr<memdata::MemDataset>& result,
             const std::vector<db::Dataset*>& datasets, const QStringList& aliases, bool include_all,
             const QVariantList& params) {
    if (!aliases.isEmpty() && aliases.size() != static_cast<int>(datasets.size())) {
        show_error(QStringLiteral("Odpri-QX: Neujemanje števila DataSet-ov in Alias-ov"));
        return false;
    }
    const QDateTime start = QDateTime::currentDateTime();
    memdata::SqlOverDatasets engine;
    bool ok = engine.set_datasets(datasets, aliases);
    engine.set_include_all(include_all);
    engine.set_date_format(QStringLiteral("dd.MM.yyyy"));
    result = std::make_unique<memdata::MemDataset>();
    // Runs only if the datasets were accepted, so the message shown below belongs to the step that
    // failed first.
    if (ok) ok = engine.open(sql, *result, params);
    if (!ok) show_sql_error(QString(), sql, engine.error_message(), QString());
    monitor("Odpri-QX", sql, QString(), start, sql_monitor_buffer().ZapisXQry);
    return ok;
}

}  // namespace

bool odpri_qx(const QString& sql, std::unique_ptr<memdata::MemDataset>& result,
              const std::vector<db::Dataset*>& datasets, const QStringList& aliases, bool include_all) {
    return open_qx(sql, result, datasets, aliases, include_all, {});
}

bool odpri_qx_params(const QString& sql, std::unique_ptr<memdata::MemDataset>& result,
                     const std::vector<db::Dataset*>& datasets, const QStringList& aliases,
                     const QVariantList& params) {
    return open_qx(sql, result, datasets, aliases, false, params);
}

// Unlike open_qx it produces no result dataset and writes nothing to the monitor. show_errors
// covers only the errors of the engine, not the alias count message.
bool execute_qx(const QString& sql, const std::vector<db::Dataset*>& datasets, const QStringList& aliases,
                bool show_errors) {
    if (!aliases.isEmpty() && aliases.size() != static_cast<int>(datasets.size())) {
        show_error(QStringLiteral("Neujemanje števila DataSet-ov in Alias-ov"));
        return false;
    }
    memdata::SqlOverDatasets engine;
    bool ok = engine.set_datasets(datasets, aliases);
    if (ok) ok = engine.execute(sql);
    if (!ok && show_errors) show_sql_error(QString(), sql, engine.error_message(), QString());
    return ok;
}

}  // namespace zeter
