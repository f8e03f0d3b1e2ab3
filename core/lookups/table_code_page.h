#pragma once
// Repairing the Slovene letters of a whole table: every text column of every row goes
// through convert_code_page(text, 1250), in one transaction.

#include <QString>

namespace zeter::db {
class Connection;
}

namespace zeter {

// Default connection: main_connection(). Either every row is converted and committed,
// or, on any failure, nothing is: the transaction is rolled back and the error shown.
// Returns whether the table was converted.
bool convert_table_code_page(const QString& table, db::Connection* connection = nullptr);

}  // namespace zeter
