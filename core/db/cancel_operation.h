#pragma once
// Cancelling the statement a connection is running: called from another thread than
// the one waiting in the statement, which then fails with the server's "cancelled"
// error. The attachment stays usable.

#include <QString>

namespace zeter::db {

class Connection;

// False when the connection is closed or the server refused the request.
bool cancel_operation(Connection& connection);

// Whether an error message is the one a cancelled statement ends with.
bool is_cancelled_message(const QString& message);

}  // namespace zeter::db
