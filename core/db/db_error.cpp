/*
 * Fills the exception and keeps a UTF-8 copy for what().
 */
#include "core/db/db_error.h"

namespace zeter::db {

// utf8_ is made from message_, as the parameter is already moved from; message_ must stay declared
// before it.
DbException::DbException(QString message, long gds_code, int sql_code)
    : message_(std::move(message)), gds_code_(gds_code), sql_code_(sql_code), utf8_(message_.toStdString()) {}

}  // namespace zeter::db
