#pragma once
// The service dialog that converts the text of one table from code page 437 or 852 to
// WIN1250.

namespace zeter::db {
class Connection;
}

namespace zeter {

// Asks for a table name until the user gives up or names a table that exists on the
// connection, then converts that table there (nullptr: the default connection).
void table_code_page_dialog(db::Connection* connection = nullptr);

}  // namespace zeter
