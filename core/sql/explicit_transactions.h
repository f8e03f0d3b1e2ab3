#pragma once
// Nested explicit transactions per connection: only the outermost start and commit act.
// While one is open, the connection's update transaction is parked, so ordinary
// statements join the open transaction.

#include <QString>

#include <vector>

namespace zeter::db {
class Connection;
class Transaction;
}  // namespace zeter::db

namespace zeter {

struct TransactionRegistryEntry {
    QString ime_baze;  // connection name, upper-cased
    int stevec = 0;    // nesting depth
    db::Transaction* UpdateTrans = nullptr;
    // An inner level rolled its part back: the outermost commit rolls back and fails.
    QString rolled_back_inside;
};

std::vector<TransactionRegistryEntry>& transaction_registry();
TransactionRegistryEntry* find_transaction_entry(const QString& connection_name);

// Default connection: main_connection. True when the connection is in an open transaction
// afterwards. Without table definitions, for a server kind other than I or O, or without a
// connection, nothing happens (false). A begin the server refused keeps its level (false):
// the caller still ends it, and its statements and commit fail.
bool start_transaction(db::Connection* connection = nullptr);
// For work that must be stored whole or not at all: start_transaction, and when no
// transaction is open afterwards its level is ended again, the reason logged and put in
// error_text, and false: the caller writes nothing.
[[nodiscard]] bool start_unit_transaction(db::Connection* connection, QString* error_text = nullptr);
// True when nothing failed; a failed commit is reported, rolled back, and gives false
// with the server's text in error_text.
bool commit_transaction(db::Connection* connection = nullptr, bool release_clients = false,
                        QString* error_text = nullptr);
// At the outermost level ends the transaction, undoing its changes. Inside a caller's
// transaction it ends only its own level: the caller's transaction stays open at the
// caller's depth, and the caller's commit rolls everything back and reports the failure.
bool rollback_transaction(db::Connection* connection = nullptr, QString* error_text = nullptr);

// The text of a transaction lost with its link; the executor marks it when it reconnects.
QString lost_link_text(const QString& connection_name);

}  // namespace zeter
