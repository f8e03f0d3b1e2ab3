#pragma once
// Private to core/db: Firebird status vectors turned into exceptions.

#include "core/db/db_error.h"

#include <ibase.h>

namespace zeter::db::detail {

// The status vector's messages, one per line.
QString status_text(const ISC_STATUS* status);

// Throws DbException when the status vector holds an error.
void check(const ISC_STATUS* status, const char* context = nullptr);

// The status vector's error as an exception.
DbException status_error(const ISC_STATUS* status);
[[noreturn]] void throw_status(const ISC_STATUS* status);

// Shuts the in-process engine down at exit, before the static objects go (else its
// threads fail while the process ends). Called before the first attachment.
void register_engine_shutdown();

}  // namespace zeter::db::detail
