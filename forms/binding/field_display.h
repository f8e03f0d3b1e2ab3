#pragma once
// How a field's value is shown in a grid cell or a display text: amounts with their
// scale and group points, dates as dd.MM.yyyy, NULL as an empty text.

#include "core/db/dataset.h"

#include <QString>
#include <QVariant>

namespace zeter {

QString field_display_text(const db::FieldDef& def, const QVariant& value);

}  // namespace zeter
