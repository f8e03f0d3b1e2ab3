#include "core/sql/explicit_transactions.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/db_error.h"
#include "core/db/transaction.h"
#include "core/sql/db_error_log.h"
#include "core/sql/sql_error_report.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"

namespace zeter {

std::vector<TransactionRegistryEntry>& transaction_registry() {
    static std::vector<TransactionRegistryEntry> registry;
    return registry;
}

TransactionRegistryEntry* find_transaction_entry(const QString& connection_name) {
    const QString key = connection_name.toUpper();
    for (auto& e : transaction_registry())
        if (e.ime_baze == key) return &e;
    return nullptr;
}

namespace {

db::Connection* target(db::Connection* c) {
    const TDatoteke* defs = table_definitions();
    if (!defs) return nullptr;
    if (defs->driver != 'I' && defs->driver != 'O') return nullptr;
    return c ? c : main_connection();
}

}  // namespace

void start_transaction(db::Connection* connection) {
    db::Connection* c = target(connection);
    if (!c) return;
    TransactionRegistryEntry* entry = find_transaction_entry(c->name());
    if (!entry) {
        transaction_registry().push_back({c->name().toUpper(), 0, nullptr});
        entry = &transaction_registry().back();
    }
    ++entry->stevec;
    if (entry->stevec != 1) return;
    entry->UpdateTrans = c->update_transaction();
    c->set_update_transaction(nullptr);
    try {
        c->transaction()->start();
    } catch (const db::DbException& e) {
        log_connection_error(db::DbException::class_name(), e.message());
    }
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
    if (entry->stevec == 0) {
        bool ok = true;
        try {
            c->transaction()->commit();
        } catch (const db::DbException& e) {
            // The commit failed: the changes are lost and the caller must know. The
            // transaction layer has already rolled it back.
            ok = false;
            if (error_text) *error_text = e.message();
            log_connection_error(db::DbException::class_name(), e.message());
            show_sql_error(QString(), QStringLiteral("COMMIT"), e.message(), QString());
        }
        (void)release_clients;  // every cursor of the transaction is already closed by the commit
        c->set_update_transaction(entry->UpdateTrans ? entry->UpdateTrans : c->own_update_transaction());
        entry->UpdateTrans = nullptr;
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
    bool ok = true;
    try {
        c->transaction()->rollback();
    } catch (const db::DbException& e) {
        ok = false;
        if (error_text) *error_text = e.message();
        log_connection_error(db::DbException::class_name(), e.message());
    }
    if (entry && entry->stevec > 0) {
        entry->stevec = 0;
        c->set_update_transaction(entry->UpdateTrans ? entry->UpdateTrans : c->own_update_transaction());
        entry->UpdateTrans = nullptr;
    }
    return ok;
}

}  // namespace zeter
