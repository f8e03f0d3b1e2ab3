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
};

std::vector<TransactionRegistryEntry>& transaction_registry();
TransactionRegistryEntry* find_transaction_entry(const QString& connection_name);

// Default connection: main_connection.
void start_transaction(db::Connection* connection = nullptr);
// True when nothing failed; a failed commit is reported, rolled back, and gives false
// with the server's text in error_text.
bool commit_transaction(db::Connection* connection = nullptr, bool release_clients = false,
                        QString* error_text = nullptr);
// Ends the open transaction at any depth, undoing its changes.
bool rollback_transaction(db::Connection* connection = nullptr, QString* error_text = nullptr);

}  // namespace zeter
