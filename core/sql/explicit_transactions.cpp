/*
 * Counts transaction levels for each connection name in one shared registry, so that nested
 * callers can each start and end their own level while the server sees a single transaction. The
 * first start saves the connection's update transaction in the entry and clears it on the
 * connection; the end of the last level puts it back. A rollback at an inner level leaves a text
 * in the entry, which turns the last commit into a rollback. Every successful or refused start
 * must therefore be matched by one commit or rollback.
 */
#include "core/sql/explicit_transactions.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/db_error.h"
#include "core/db/transaction.h"
#include "core/sql/db_error_log.h"
#include "core/sql/sql_error_report.h"
#include "core/state/table_definitions.h"
#include "core/text/text_helpers.h"
#include "core/ui/messages.h"

namespace zeter {

// An entry stays here at depth 0 after its transaction ends and is used again. Pointers to entries
// hold only until the next push_back, which may move them.
std::vector<TransactionRegistryEntry>& transaction_registry() {
    static std::vector<TransactionRegistryEntry> registry;
    return registry;
}

TransactionRegistryEntry* find_transaction_entry(const QString& connection_name) {
    // Names are mostly given as they are kept (upper-cased, mostly the very same text):
    // found without a copy.
    for (auto& e : transaction_registry())
        if (same_text(e.ime_baze, connection_name)) return &e;
    const QString key = connection_name.toUpper();
    for (auto& e : transaction_registry())
        if (e.ime_baze == key) return &e;
    return nullptr;
}

QString lost_link_text(const QString& connection_name) {
    return QStringLiteral("Povezava z bazo %1 je bila prekinjena med transakcijo: transakcija je razveljavljena.")
        .arg(connection_name);
}

namespace {

// A null result means there is nothing to act on: a start then gives false, while commit and
// rollback give true.
db::Connection* target(db::Connection* c) {
    const TDatoteke* defs = table_definitions();
    if (!defs) return nullptr;
    if (defs->driver != 'I' && defs->driver != 'O') return nullptr;
    return c ? c : main_connection();
}

// Where no update transaction was saved, the connection's own one is set. Clearing the text keeps
// an old inner rollback from failing the next transaction.
void give_back_update_transaction(db::Connection& c, TransactionRegistryEntry& entry) {
    c.set_update_transaction(entry.UpdateTrans ? entry.UpdateTrans : c.own_update_transaction());
    entry.UpdateTrans = nullptr;
    entry.rolled_back_inside.clear();
}

// A connection closed or destroyed with its explicit transaction open.
void report_loss(db::Connection& c, db::ExplicitLoss kind, const QString& text) {
    log_connection_error(db::DbException::class_name(), text);
    // For other kinds of loss the depth stays, so the levels still open can be ended by their
    // callers.
    if (kind == db::ExplicitLoss::Destroyed) {
        // Nobody can end it any more: the name starts afresh.
        if (auto* entry = find_transaction_entry(c.name())) {
            entry->stevec = 0;
            entry->UpdateTrans = nullptr;
            entry->rolled_back_inside.clear();
        }
    }
    show_error(text);
}

// Ends the explicit transaction; false with the failure logged and shown.
bool end_explicit(db::Connection& c, bool commit, QString* error_text) {
    try {
        c.end_explicit(commit);
        return true;
    } catch (const db::DbException& e) {
        if (error_text) *error_text = e.message();
        log_connection_error(db::DbException::class_name(), e.message());
        // A failed rollback is only logged; a failed commit is also shown, because the caller's
        // changes were not stored.
        if (commit) show_sql_error(QString(), QStringLiteral("COMMIT"), e.message(), QString());
        return false;
    }
}

}  // namespace

bool start_transaction(db::Connection* connection) {
    db::Connection* c = target(connection);
    if (!c) return false;
    db::set_explicit_loss_handler(&report_loss);
    TransactionRegistryEntry* entry = find_transaction_entry(c->name());
    if (!entry) {
        transaction_registry().push_back({c->name().toUpper(), 0, nullptr, {}});
        entry = &transaction_registry().back();
    }
    ++entry->stevec;
    // An inner start opens nothing and only tells whether the outer transaction is really open,
    // which it is not after a refused begin.
    if (entry->stevec != 1) return c->in_explicit();
    entry->UpdateTrans = c->update_transaction();
    entry->rolled_back_inside.clear();
    c->set_update_transaction(nullptr);
    try {
        c->begin_explicit();
    } catch (const db::DbException& e) {
        // The statements of this transaction fail, and so does its commit.
        log_connection_error(db::DbException::class_name(), e.message());
        // The depth stays 1 and the update transaction stays parked until the caller ends this
        // level.
        return false;
    }
    return true;
}

bool start_unit_transaction(db::Connection* connection, QString* error_text) {
    if (start_transaction(connection)) return true;
    // If this was an inner level, say depth 2, the rollback returns to depth 1 and marks the
    // entry, so the outer commit fails too.
    db::Connection* c = target(connection);
    // The level a refused begin took is ended here; the caller ends nothing.
    if (c) rollback_transaction(c);
    const QString name = c ? c->name() : connection ? connection->name() : QStringLiteral("(glavna)");
    const QString text =
        QStringLiteral("Transakcije na bazi ") + name + QStringLiteral(" ni mogoče začeti: nič ni bilo zapisano.");
    log_connection_error(db::DbException::class_name(), text);
    if (error_text) *error_text = text;
    return false;
}

bool commit_transaction(db::Connection* connection, bool release_clients, QString* error_text) {
    if (error_text) error_text->clear();
    db::Connection* c = target(connection);
    if (!c) return true;
    TransactionRegistryEntry* entry = find_transaction_entry(c->name());
    if (!entry) {
        show_error("Podatkovna baza " + c->name() + " ni med bazami v transakciji!");
        return false;
    }
    --entry->stevec;
    // Depth 2 becomes 1 and returns true with nothing committed yet; only depth 1 becoming 0
    // reaches the server.
    if (entry->stevec == 0) {
        bool ok = true;
        const QString inner = entry->rolled_back_inside;
        if (!inner.isEmpty()) {
            end_explicit(*c, false, nullptr);
            ok = false;
            if (error_text) *error_text = inner;
            log_connection_error(db::DbException::class_name(), inner);
            show_sql_error(QString(), QStringLiteral("COMMIT"), inner, QString());
        } else {
            ok = end_explicit(*c, true, error_text);
        }
        (void)release_clients;  // every cursor of the transaction is already closed by the commit
        // Done after a failed commit as well, since the depth is already 0 and no later call would
        // do it.
        give_back_update_transaction(*c, *entry);
        return ok;
    }
    if (entry->stevec < 0) {
        const QString text = "POZOR!\r\nPodatkovna baza " + c->name() + " je " + QString::number(entry->stevec) +
                             "-krat v transakciji!\r\nZaradi možne napake ponovno zaženite program.";
        show_error(text);
        start_error_report(text);
        return false;
    }
    return true;
}

bool rollback_transaction(db::Connection* connection, QString* error_text) {
    if (error_text) error_text->clear();
    db::Connection* c = target(connection);
    if (!c) return true;
    TransactionRegistryEntry* entry = find_transaction_entry(c->name());
    // At depth 3 this leaves depth 2 and changes nothing on the server.
    if (entry && entry->stevec > 1) {
        --entry->stevec;
        entry->rolled_back_inside =
            QStringLiteral("Del transakcije na bazi %1 je bil preklican: transakcija je razveljavljena.").arg(c->name());
        return true;
    }
    bool ok = true;
    if (c->in_explicit()) {
        ok = end_explicit(*c, false, error_text);
    } else {
        // With no explicit transaction open, as after a refused begin, the connection's ordinary
        // transaction is rolled back instead.
        try {
            c->transaction()->rollback();
        } catch (const db::DbException& e) {
            ok = false;
            if (error_text) *error_text = e.message();
            log_connection_error(db::DbException::class_name(), e.message());
        }
    }
    if (entry && entry->stevec > 0) {
        entry->stevec = 0;
        give_back_update_transaction(*c, *entry);
    }
    return ok;
}

}  // namespace zeter
