#pragma once
// The lock time-out of wait-mode transactions. None by default: a statement blocked by
// another transaction waits inside the server until that one ends. Unattended runs set
// one, so that a blocked statement fails instead of hanging the run.

namespace zeter::db {

// Seconds, 0 = wait without end; transactions started afterwards use it.
void set_lock_timeout_seconds(int seconds);
int lock_timeout_seconds();

}  // namespace zeter::db
