#pragma once
// Short forms of dates turned into full date texts: a day alone, day and month, digits
// without separators, two-digit years, with the rule that a December date typed in
// January belongs to the previous year. Pure text functions over entry_today() and the
// program's date format "dd.MM.yyyy".

#include <QDate>
#include <QString>

#include <optional>

namespace zeter {

// The mark of a text that cannot be completed into a date.
inline constexpr const char* kBadDateMark = "??????";

// The completed text, "" for a blank text, or kBadDateMark (with the information box
// "Napačen datum! (...)" when show_message). An empty format means "dd.MM.yyyy".
QString complete_date_text(const QString& text, const QString& format, bool show_message,
                           bool previous_year_at_change, int from_month);
// The same with the program's format and the message on.
QString complete_date_text_default(const QString& text, bool previous_year_at_change, int from_month);

// 0-99 into the window from 49 years before today's year to 50 years after it; other
// values unchanged.
int expand_two_digit_year(int year);

// The date parser of the entries: "d.m" (this year) and "d.m.y" with one- to four-digit
// years (one or two digits in the window from 50 years back to 49 ahead); days from
// 30.12.1899 to 31.12.2998 only.
std::optional<QDate> parse_entry_date(const QString& text);

}  // namespace zeter
