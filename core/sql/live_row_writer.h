#pragma once
// Writes the rows of live queries: INSERT, UPDATE ... WHERE <key> and DELETE ... WHERE
// <key>, built here from the update table and the key fields, always with parameters,
// run by the executor (its transaction choice, lock waits, DBErr.log, monitor, trace).
// An update writes only the changed fields and only while they still hold the values
// that were read, so another workstation's change is never overwritten.

#include <memory>

namespace zeter::db {
class Query;
}

namespace zeter {

// Makes the query writable through the executor; show_errors reports failures of its
// writes in message boxes (they are always in the query's last_error()).
void make_live(db::Query& query, bool show_errors = true, int lock_retry_limit = 0);

}  // namespace zeter
