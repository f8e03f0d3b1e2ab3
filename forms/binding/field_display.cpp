/*
 * Turns one field value into display text, choosing the format by the field's declared type and
 * not by what the variant holds; types without a case of their own use the variant's string
 * conversion.
 */
#include "forms/binding/field_display.h"

#include "core/text/number_text.h"
#include "forms/typing/number_mask.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace zeter {

QString field_display_text(const db::FieldDef& def, const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    switch (def.type) {
    case db::FieldType::Numeric:
        // Scale 2 gives the mask "#,##0.00"; scale 0 would leave the mask ending in a point, so it
        // takes the plain text.
        if (def.scale > 0)
            return format_number_mask(QStringLiteral("#,##0.") + QString(def.scale, QLatin1Char('0')), value.toDouble());
        return plain_float_text(value.toDouble());
    case db::FieldType::Float:
    case db::FieldType::Double:
        return plain_float_text(value.toDouble());
    case db::FieldType::Date:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case db::FieldType::Time:
        return value.toTime().toString(QStringLiteral("H:mm:ss"));
    case db::FieldType::Timestamp: {
        const QDateTime dt = value.toDateTime();
        // A timestamp at exactly midnight shows only its date.
        if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    }
    case db::FieldType::Blob:
        return QStringLiteral("(BLOB)");
    default:
        return value.toString();
    }
}

}  // namespace zeter
