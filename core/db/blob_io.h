#pragma once
// Private to core/db: reading and writing BLOB values.

#include <QByteArray>

#include <ibase.h>

namespace zeter::db {
class Connection;
class Transaction;
}

namespace zeter::db::detail {

QByteArray read_blob(Connection& c, Transaction& t, ISC_QUAD id);
ISC_QUAD write_blob(Connection& c, Transaction& t, const QByteArray& data);

}  // namespace zeter::db::detail
