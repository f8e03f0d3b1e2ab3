#include "core/sql/sql_error_report.h"

#include "core/sql/sql_trace.h"
#include "core/ui/messages.h"

namespace zeter {

void show_sql_error(const QString& title, const QString& sql, const QString& message, const QString& extra) {
    QString text = message;
    if (!sql.trimmed().isEmpty()) text += "\r\n\r\n" + mask_secrets(sql.trimmed());
    if (!extra.isEmpty()) text += "\r\n" + extra;
    show_error(text, title);
}

void start_error_report(const QString&) {
    // Reports are sent only when the settings ask for it; the sender is not configured.
}

}  // namespace zeter
