#pragma once
// The revision trail (LOGDAT_REV_SLED: one row per user action on a table, such as a list
// viewed or a record entered) and the small text rules of the code-change log.

#include <QString>

namespace zeter {

// The kind written when the caller gives none, by the action number.
QString revision_trail_kind(int action);

// One LOGDAT_REV_SLED row on the current company database, values bound as parameters,
// lock conflicts waited out, errors not shown. An empty table name writes nothing; so
// does a database without the table (one log line per connection). False when nothing
// was written.
bool write_revision_trail(const QString& table, int action, const QString& kind, int code, const QString& name,
                          const QString& extra_text, const QString& text_code, const QString& parent_code);

// "Null" for an empty text or any case of "null", else the text as an SQL literal.
QString sql_value_or_null(const QString& text);
// A decimal number typed with thousands separators as the server reads it: 1.234,56 and
// 1,234.56 give 1234.56, 12,5 gives 12.5; anything else is returned trimmed.
QString normalise_decimal_text(const QString& text);

// The workstation column of both logs: the station name, "IP:" in front on an IP
// connection, at most 20 characters.
QString trace_station();

// Whether the log table exists on the connection (empty = the company database); asked
// once per connection and table, a missing table logged once.
bool trace_table_exists(const QString& table, const QString& connection_name);
// Forgets the answers (after a company change and in tests).
void forget_trace_tables();

}  // namespace zeter
