#include "webservices/cloud/login_log.h"

#include "core/sql/activity_log.h"
#include "core/sql/open_helpers.h"

namespace zeter::cloud {

void log_login_activity(const QString& task, const QString& description, const QString& second_text) {
    // Nothing to write (no program, or one that keeps no log): no look-up either.
    if (log_activity_statement(task, QStringLiteral("007"), QString(), description, second_text).isEmpty()) return;
    if (!table_exists(QStringLiteral("LOGDAT"))) return;
    log_activity(task, QStringLiteral("007"), QString(), description, second_text, QString());
}

}  // namespace zeter::cloud
