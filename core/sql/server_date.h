#pragma once
// The database server's date (and time), cached in current_company().server_datum.

namespace zeter {

// Without time a cached date of today is returned without asking the server. Firebird
// (server kind 'I') and Oracle ('O') are asked; other kinds read the local clock. A
// failed query (already reported by odpri_q) gives 0 with *ok false.
double server_today(bool with_time, bool* ok = nullptr);

}  // namespace zeter
