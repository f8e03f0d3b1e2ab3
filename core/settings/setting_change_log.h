#pragma once
// The activity-log record of a changed setting, and the hook that writes it. Until the
// activity log registers itself there is no hook and nothing is written.

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace zeter {

struct SettingChangeRecord {
    QString task;          // "006"
    QString sub_task;      // "002"
    QString code;          // "S:" + old + "; N:" + new
    QString description;   // value name + " (Register)"
    QString description2;  // by the length of code; empty up to 20 characters
};

// A value as the log writes it: integers in decimal, floats with "," as the decimal
// separator, dates as DD.MM.YYYY, texts as they are, booleans D or N, anything else Null.
QString setting_log_text(const QVariant& value);

// The record of a change from old_value (null when the value did not exist) to
// new_value; nothing when the two are equal.
std::optional<SettingChangeRecord> setting_change_record(const QString& value_name, const QVariant& old_value,
                                                         const QVariant& new_value);

using SettingChangeLogger = std::function<void(const QString& task, const QString& sub_task, const QString& code,
                                               const QString& description, const QString& description2)>;

// Called by write_setting with the log-change flag for every change; empty by default.
// The activity log registers itself here and decides whether it can write (it needs the
// main connection).
extern SettingChangeLogger setting_change_logger;

}  // namespace zeter
