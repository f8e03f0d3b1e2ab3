#pragma once
// Literals spliced into SQL text. User values reach SQL only through these or through
// parameters.

#include <QString>

namespace zeter {

// 'text' with every apostrophe doubled; an empty text becomes ' '. A text that already
// is a complete literal is returned as it stands. U+02C8 counts as an apostrophe.
QString sql_quote(const QString& text);
// 'text' with every apostrophe doubled, whatever the text looks like; an empty text
// becomes ' ' and U+02C8 stays as it is.
QString quote_sql_text(const QString& text);

// "NULL" for 0, else 'DD.MM.YYYY'.
QString sql_date(double x);
// "NULL" for 0 unless forced, else 'DD.MM.YYYY HH:mm:ss'.
QString sql_date_time(bool force, double x);
// Ties-to-even to 4 (8) decimals, "." as decimal point, no padding: 1234.5000.
QString sql_float(double x);
QString sql_float_8(double x);
// Exactly 4 decimals by plain rounding; a negative value in parentheses: (-12.5000).
QString sql_number(double x);

}  // namespace zeter
