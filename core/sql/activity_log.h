#pragma once
// The activity log: rows of LOGDAT in the company database.

#include <QString>

namespace zeter {

// Writes one LOGDAT row through the executor (errors shown, lock conflicts waited out).
// The companies and administration programs ("ZAVIZ", "ZETER") write nothing.
void log_activity(const QString& task, const QString& sub_task, const QString& key, const QString& description,
                  const QString& second_text, const QString& connection_name);

// The statement log_activity runs, or empty when it writes nothing.
QString log_activity_statement(const QString& task, const QString& sub_task, const QString& key,
                               const QString& description, const QString& second_text);

// SQL for the server's current date: 'TODAY' for a kind beginning with D, else 'NOW'.
QString sql_current_date(const QString& kind);

// Whether a second text is written (the parameter "verzija_skupne_tabele" when the
// program's parameter store is open, compared as text).
void set_shared_tables_version(const QString& version);  // empty = store not open

}  // namespace zeter
