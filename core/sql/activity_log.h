#pragma once
// The activity log: rows of LOGDAT in the company database.

#include <QString>

namespace zeter {

// Writes one LOGDAT row through the executor (errors shown, lock conflicts waited out)
// on the named connection (empty = the default one). The program name comes from the
// table definitions; the companies and administration programs ("ZAVIZ", "ZETER")
// write nothing.
void log_activity(const QString& task, const QString& sub_task, const QString& key, const QString& description,
                  const QString& second_text, const QString& connection_name);

// The statement log_activity runs, or empty when it writes nothing.
QString log_activity_statement(const QString& task, const QString& sub_task, const QString& key,
                               const QString& description, const QString& second_text);

// The station column's text: the station name's first 20 characters, on an IP
// connection "IP:" in front, cut to 20 again.
QString activity_log_station(const QString& station, bool ip_connection);

// SQL for the server's current date by the server kind of the table definitions:
// Firebird 'TODAY' for a kind beginning with D (any case), else 'NOW'; Oracle sysdate;
// other servers empty.
QString sql_current_date(const QString& kind);

// Makes write_setting's logged changes rows of LOGDAT on the main connection (task
// "006", sub-task "002"); while there is no main connection nothing is written.
void install_setting_change_logger();

}  // namespace zeter
