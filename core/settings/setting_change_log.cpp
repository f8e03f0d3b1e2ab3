/*
 * Turns a changed setting into the texts of an activity-log record and holds the hook that
 * receives them. After a successful write, write_setting passes the old and new value to
 * setting_change_record and hands the fields of the result to setting_change_logger. No record
 * comes back when both values are missing or when they are equal, so nothing is logged then.
 */
#include "core/settings/setting_change_log.h"

#include "core/registration/registration_points.h"
#include "core/text/variant_values.h"

#include <QDate>
#include <QDateTime>

namespace zeter {

SettingChangeLogger setting_change_logger;

namespace {

// The lambda reads the hook when the check is run, not here, so a logger installed after static
// initialisation still counts.
[[maybe_unused]] const bool g_change_logger_enrolled =
    enrol_registration_point("setting_change_logger", [] { return static_cast<bool>(setting_change_logger); });

// 15 significant digits in the program's number format: "," for the decimal point, no
// thousands separator, exponents written "E-5", "E20".
QString logged_float_text(double v) {
    // 1e-5 arrives as "1e-05" and leaves as "1E-5"; 1e20 arrives as "1e+20" and leaves as "1E20";
    // 2.5 has no exponent and just becomes "2,5".
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        QString exponent = s.mid(e + 1);
        const bool negative = exponent.startsWith(u'-');
        if (exponent.startsWith(u'+') || negative)
            exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        s = s.left(e) + (negative ? "E-" : "E") + exponent;
    }
    s.replace(u'.', u',');
    return s;
}

}  // namespace

QString setting_log_text(const QVariant& value) {
    if (is_integer_variant(value)) return value.toString();
    switch (value.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double:
        return logged_float_text(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:  // a time alone is a date-time on the first day
        return QStringLiteral("30.12.1899");
    case QMetaType::QString:
    case QMetaType::QChar:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("D") : QStringLiteral("N");
    default:
        return QStringLiteral("Null");
    }
}

std::optional<SettingChangeRecord> setting_change_record(const QString& value_name, const QVariant& old_value,
                                                         const QVariant& new_value) {
    const bool old_null = !old_value.isValid();
    const bool new_null = !new_value.isValid();
    if (old_null && new_null)
        return std::nullopt;
    if (!old_null && !new_null && old_value == new_value)
        return std::nullopt;
    const QString old_text = setting_log_text(old_value);
    const QString new_text = setting_log_text(new_value);
    SettingChangeRecord r;
    r.task = QStringLiteral("006");
    r.sub_task = QStringLiteral("002");
    r.code = "S:" + old_text + "; N:" + new_text;
    r.description = value_name + " (Register)";
    // The activity log cuts the code to 20 characters, so a longer one is repeated in the second
    // text. "S:5; N:7" has 8 and needs none, 21 to 99 characters are copied as they are, and from
    // 100 on the two values go on separate lines.
    if (r.code.size() >= 100)
        r.description2 = "S:" + old_text + ";\r\nN:" + new_text;
    else if (r.code.size() > 20)
        r.description2 = r.code;
    return r;
}

}  // namespace zeter
