#pragma once
// Private to core/db: Firebird status vectors turned into exceptions.

#include "core/db/db_error.h"

#include <ibase.h>

namespace zeter::db::detail {

// The status vector's messages, one per line.
QString status_text(const ISC_STATUS* status);

// Throws DbException when the status vector holds an error.
void check(const ISC_STATUS* status, const char* context = nullptr);

[[noreturn]] void throw_status(const ISC_STATUS* status);

}  // namespace zeter::db::detail
