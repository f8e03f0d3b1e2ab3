#pragma once
// Activity-log rows of the platform logins.

#include <QString>

namespace zeter::cloud {

// One LOGDAT row (sub-task "007") on the default connection; a company database without
// LOGDAT gets nothing written and no message.
void log_login_activity(const QString& task, const QString& description, const QString& second_text = {});

}  // namespace zeter::cloud
