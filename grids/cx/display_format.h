#pragma once
// Display formats of grid columns in the notation the reports give them: number masks
// "#,##0.00;-#,##0.00;" (positive; negative; zero sections, an empty zero section shows
// nothing) with "." thousands points and a "," decimal comma, and date masks in the
// suite's notation in any case ("dd.mm.yyyy hh:nn", "DD.MM.YYYY HH:MM").

#include <QString>
#include <QVariant>

namespace zeter::grids {

// The value shown through the mask; a value that is no number (or no date for a date
// mask) keeps its own text.
QString format_display_value(const QString& mask, const QVariant& value);
QString format_number_mask(const QString& mask, double value);
// A number as the grid shows it ("1.234,50"), read back; ok false when it is none.
double parse_display_number(const QString& text, bool* ok = nullptr);

}  // namespace zeter::grids
