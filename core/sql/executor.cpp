#include "core/sql/executor.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/db/kept_statements.h"
#include "core/db/lock_timeout.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/sql/activity_log.h"
#include "core/sql/batch_lock_wait.h"
#include "core/sql/db_error_log.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/secret_masking.h"
#include "core/sql/sql_error_report.h"
#include "core/sql/sql_monitor.h"
#include "core/sql/sql_trace.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/clock.h"
#include "core/text/text_helpers.h"
#include "core/ui/batch_run.h"
#include "core/ui/splash.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace zeter {

bool is_lock_conflict(const QString& m) {
    return m.contains(QLatin1String("lock conflict on no wait transaction")) ||
           m.contains(QLatin1String("update conflicts with concurrent update")) ||
           m.contains(QLatin1String("lock time-out on wait transaction"));
}

bool is_network_loss(const QString& m) {
    return m.contains(QLatin1String("Unable to complete network request to host"));
}

bool is_broken_connection(const QString& m) {
    return m.contains(QLatin1String("Error reading data from the connection")) ||
           m.contains(QLatin1String("Error writing data to the connection"));
}

namespace {

// Whether a statement is empty or only blanks: its first character mostly tells.
bool is_blank(QStringView statement) {
    for (const QChar c : statement)
        if (!c.isSpace()) return false;
    return true;
}

// Whether the statement without its blanks at either end starts with "DROP " (in any
// case).
bool starts_with_drop(QStringView statement) {
    qsizetype i = 0;
    while (i < statement.size() && statement[i].isSpace()) ++i;
    if (statement.size() - i < 6 || statement[i + 4] != u' ') return false;
    if (!equals_ascii_any_case(statement.mid(i, 4), QLatin1String("DROP"))) return false;
    for (qsizetype j = i + 5; j < statement.size(); ++j)
        if (!statement[j].isSpace()) return true;
    return false;
}

// Whether a statement writes the activity log. A statement run again (a kept or live
// one) is not searched again.
bool inserts_into_logdat(const QString& statement) {
    thread_local QString last;
    thread_local bool last_answer = false;
    if (same_text(statement, last)) return last_answer;
    last_answer = contains_ascii_any_case(statement, QLatin1String("LOGDAT")) &&
                  contains_ascii_any_case(statement, QLatin1String("INSERT"));
    last = statement;
    return last_answer;
}

db::Transaction* choose_transaction(const QString& statement, const QString& connection_name, bool park_log_inserts) {
    db::Connection* c = db::find_connection(connection_name);
    if (!c) return nullptr;
    if (c->update_transaction() && !starts_with_drop(statement)) return c->update_transaction();
    if (park_log_inserts && inserts_into_logdat(statement)) {
        if (auto* entry = find_transaction_entry(connection_name); entry && entry->UpdateTrans)
            return entry->UpdateTrans;
    }
    return nullptr;  // the connection's default transaction
}

}  // namespace

void reconnect_main_connection() {
    db::Connection* m = main_connection();
    if (!m) return;
    // An explicit transaction does not survive its link: what it did is gone, and the
    // statements after the reconnect must not run on their own in its place.
    if (m->in_explicit() && m->transaction()->lost_reason().isEmpty())
        m->transaction()->mark_lost(lost_link_text(m->name()));
    try {
        if (m->open_dataset_count() == 0) m->close();
        m->open();
    } catch (const db::DbException& e) {
        log_connection_error(db::DbException::class_name(), e.message());
    }
}

namespace {

// The rules every data-changing statement runs under; `run` executes the prepared query
// of one try. False when the statement failed (reported when asked).
template <class Run>
bool run_with_rules(const QString& sql, const QString& connection_name, bool show_errors, int retry_limit,
                    QString* error_text, const Run& run, db::Query* kept = nullptr, bool park_log_inserts = true) {
    // The clock is read for the monitor only while it records (a statement it began to
    // record meanwhile has its end for its start), and for a lock wait's limit only when a
    // conflict is waited on.
    auto& mon = sql_monitor_buffer();
    const qint64 start_ms = mon.Aktiviran ? QDateTime::currentMSecsSinceEpoch() : -1;
    bool ok = true;
    int attempt = 0;
    std::unique_ptr<TSplash> splash;

    // An unattended run has nobody to cancel a wait: it ends after the configured limit,
    // and a wait-mode transaction waits inside the server no longer than that. The limit
    // is read only when it is needed: at a conflict, or when such a transaction starts.
    // (Installed once by a local static: its check is a load, not a library call.)
    static const bool source_installed = [] {
        db::set_lock_timeout_source([] { return is_batch_run() ? batch_lock_wait_seconds() : 0; });
        return true;
    }();
    (void)source_installed;
    const bool batch = retry_limit != 0 && is_batch_run();
    const qint64 batch_start_ms = batch ? clock().now_ms() : 0;
    qint64 batch_deadline_ms = -1;

    auto fail = [&](const QString& message) {
        attempt = -1;
        ok = false;
        if (is_lock_conflict(message) && is_batch_run()) note_batch_failure();
        if (error_text) *error_text = message;
        if (show_errors) show_sql_error(QString(), sql, message, QString());
    };

    while (attempt >= 0) {
        std::optional<db::Query> local;
        db::Query& q = kept ? *kept : local.emplace();
        if (!same_text(q.connection_name(), connection_name)) q.set_connection_name(connection_name);
        q.set_transaction(choose_transaction(sql, connection_name, park_log_inserts));
        if (!same_text(q.sql(), sql)) q.set_sql(sql);
        try {
            run(q);
            attempt = -1;
        } catch (const db::DbException& e) {
            const QString message = mask_secret_message(e.message(), sql);
            db::Connection* m = main_connection();
            if (retry_limit != 0 && is_lock_conflict(message)) {
                ++attempt;
                if (!splash) {
                    splash = std::make_unique<TSplash>();
                    splash->Init(QStringLiteral("Čakam na končanje transakcije "), false);
                }
                if (attempt >= 11) splash->AllowCancel(QStringLiteral("&Prekinitev"));
                if (attempt == 10)
                    log_activity(QString(), QStringLiteral("SQL_ERR_TR"), QString(), mask_secrets(sql).left(50),
                                 message + "\r\n" + mask_secrets(sql), connection_name);
                splash->SetText(QStringLiteral("Čakam %1 sekund ").arg(attempt), false);
                if (batch && batch_deadline_ms < 0)
                    batch_deadline_ms = batch_start_ms + qint64(batch_lock_wait_seconds()) * 1000;
                if (splash->Cancelled || (batch && clock().now_ms() >= batch_deadline_ms)) {
                    fail(message);
                } else {
                    clock().wait_ms(1000);
                    if (retry_limit > 0 && attempt > retry_limit) fail(message);
                }
            } else if (m && connection_name == m->name() && (is_network_loss(message) || is_broken_connection(message))) {
                // A broken attachment of the main connection (a server that went away)
                // is a lost link too: only a reconnect brings it back.
                log_connection_error(db::DbException::class_name(), message);
                clock().wait_ms(200);
                ++attempt;
                reconnect_main_connection();
                if (attempt > 10) fail(message);
            } else if (is_broken_connection(message)) {
                log_connection_error(db::DbException::class_name(), message);
                clock().wait_ms(200);
                ++attempt;
                if (attempt > 2) fail(message);
            } else {
                log_connection_error(db::DbException::class_name(), message);
                fail(message);
            }
        }
    }
    if (splash) splash->Done();

    if (mon.Aktiviran && (mon.ZapisVsehDogodkov || mon.ZapisQry)) {
        const QDateTime end = QDateTime::currentDateTime();
        sql_monitor_add(QStringLiteral("Q-Tmp"), sql, connection_name,
                        start_ms < 0 ? end : QDateTime::fromMSecsSinceEpoch(start_ms), end);
    }
    if (command_switches().sql_trace_on) trace_sql(sql, connection_name);
    return ok;
}

}  // namespace

void execute_sql_ex(const QString& statement, bool show_errors, const QString& connection_name_in,
                    bool remove_semicolon_on_oracle, int retry_limit, QString* error_text) {
    if (error_text) error_text->clear();
    if (is_blank(statement)) return;

    QString sql = statement;
    if (remove_semicolon_on_oracle && current_company().driver == 'O' && sql.endsWith(';'))
        sql[sql.size() - 1] = ' ';
    const QString connection_name = connection_name_in.isEmpty() ? default_connection_name() : connection_name_in;
    run_with_rules(sql, connection_name, show_errors, retry_limit, error_text,
                   [](db::Query& q) { q.exec_sql(false); });
}

namespace {

bool run_params(db::Query* kept, const QString& statement, const SqlParams& params, const QString& connection_name_in,
                bool show_errors, int retry_limit, SqlResult* result, bool park_log_inserts = true) {
    if (result) *result = SqlResult{};
    if (is_blank(statement)) return true;
    const QString connection_name = connection_name_in.isEmpty() ? default_connection_name() : connection_name_in;
    const bool named = std::any_of(params.begin(), params.end(), [](const SqlParam& p) { return !p.name.isEmpty(); });
    QString error;
    const bool ok = run_with_rules(
        statement, connection_name, show_errors, retry_limit, &error,
        [&](db::Query& q) {
        q.clear_params();
        q.set_param_create(named);
        // Positional values are bound where the caller holds them, without copies.
        std::array<const QVariant*, 8> few{};
        std::vector<const QVariant*> many;
        if (named) {
            for (const SqlParam& p : params) q.set_param(p.name, p.value);
        } else {
            const QVariant** values = few.data();
            if (params.size() > few.size()) {
                many.resize(params.size());
                values = many.data();
            }
            for (std::size_t i = 0; i < params.size(); ++i) values[i] = &params[i].value;
            q.use_param_values(values, static_cast<int>(params.size()));
        }
        struct TakeBack {
            db::Query& q;
            ~TakeBack() { q.use_param_values(nullptr, 0); }
        } take_back{q};
        const qint64 affected = q.exec_sql(result != nullptr);
        if (result) {
            result->rows_affected = affected;
            result->fields = q.field_defs();
            result->returned = q.rows().empty() ? db::Row() : q.rows().front();
        }
        },
        kept, park_log_inserts);
    if (result) result->error = error;
    return ok;
}

}  // namespace

bool execute_sql_params(const QString& statement, const SqlParams& params, const QString& connection_name,
                        bool show_errors, int retry_limit, SqlResult* result) {
    // The same text runs again without being prepared again: the connection keeps the
    // statement (named parameters rewrite the text, so they are part of the key).
    const QString name = connection_name.isEmpty() ? default_connection_name() : connection_name;
    db::Connection* c = db::find_connection(name);
    if (!c || is_blank(statement))
        return run_params(nullptr, statement, params, name, show_errors, retry_limit, result);
    const bool named = std::any_of(params.begin(), params.end(), [](const SqlParam& p) { return !p.name.isEmpty(); });
    const std::shared_ptr<db::Query> kept = db::kept_statement(*c, named ? 'N' : 'P', statement);
    kept->set_keep_prepared(true);
    return run_params(kept.get(), statement, params, name, show_errors, retry_limit, result);
}

bool execute_sql_params_joined(const QString& statement, const SqlParams& params, const QString& connection_name,
                               bool show_errors, int retry_limit, SqlResult* result) {
    const QString name = connection_name.isEmpty() ? default_connection_name() : connection_name;
    db::Connection* c = db::find_connection(name);
    if (!c || is_blank(statement))
        return run_params(nullptr, statement, params, name, show_errors, retry_limit, result, false);
    const bool named = std::any_of(params.begin(), params.end(), [](const SqlParam& p) { return !p.name.isEmpty(); });
    const std::shared_ptr<db::Query> kept = db::kept_statement(*c, named ? 'N' : 'P', statement);
    kept->set_keep_prepared(true);
    return run_params(kept.get(), statement, params, name, show_errors, retry_limit, result, false);
}

bool execute_sql_params(db::Query& statement, const QString& sql, const SqlParams& params,
                        const QString& connection_name, bool show_errors, int retry_limit, SqlResult* result) {
    statement.set_keep_prepared(true);
    return run_params(&statement, sql, params, connection_name, show_errors, retry_limit, result);
}

void execute_sql(const QString& statement, bool show_errors, const QString& connection_name, int retry_limit) {
    execute_sql_ex(statement, show_errors, connection_name, true, retry_limit, nullptr);
}

void execute_sql_keep_semicolon(const QString& statement, bool show_errors, const QString& connection_name,
                                int retry_limit) {
    execute_sql_ex(statement, show_errors, connection_name, false, retry_limit, nullptr);
}

}  // namespace zeter
