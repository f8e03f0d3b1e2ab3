#pragma once
// The lock time-out of wait-mode transactions. None by default: a statement blocked by
// another transaction waits inside the server until that one ends. Unattended runs give
// one, so that a blocked statement fails instead of hanging the run.

namespace zeter::db {

// Asked for the seconds (0 = wait without end) each time a wait-mode transaction
// starts, so that nothing is read for statements that start none.
using LockTimeoutSource = int (*)();
void set_lock_timeout_source(LockTimeoutSource source);
int lock_timeout_seconds();

}  // namespace zeter::db
