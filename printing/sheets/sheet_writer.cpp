/*
 * Checks and prepares everything that goes into a workbook before a format's own writer gets it.
 * Each public call tests the position, cuts or converts the value, notes how wide it will show,
 * and then passes it to the matching do_ method of the derived class. Row order, column widths and
 * longest texts belong to the current sheet and start afresh in add_sheet, which must therefore
 * come before any cell. The first error is kept and does not stop later calls; it makes close()
 * return false at the end.
 */
#include "printing/sheets/sheet_writer.h"

#include "core/text/export_text.h"
#include "printing/sheets/sheet_writer_factories.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zeter {

// A count, so the last 0-based row of an XLS sheet is 65535.
int SheetWriter::max_rows(SpreadsheetFormat format) { return format == SpreadsheetFormat::Xls ? 65536 : 1048576; }

int SheetWriter::max_columns(SpreadsheetFormat format) { return format == SpreadsheetFormat::Xls ? 256 : 16384; }

SheetWriter::SheetWriter(SpreadsheetFormat format, const QString& file_name) : format_(format), file_name_(file_name) {}

SheetWriter::~SheetWriter() = default;

// Only the first error is kept, since later ones are often its consequences.
void SheetWriter::fail(const QString& error) {
    if (error_.isEmpty()) error_ = error;
}

// The state of the current sheet changes only after do_add_sheet succeeds, so a refused name
// leaves the earlier sheet's widths and row position as they were.
bool SheetWriter::add_sheet(const QString& name) {
    if (closed_) {
        fail(QStringLiteral("Datoteka %1 je že zaprta.").arg(file_name_));
        return false;
    }
    const QString cut = left_whole(export_text(name), 31);
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    if (cut.trimmed().isEmpty() || std::any_of(cut.begin(), cut.end(), [](QChar c) { return forbidden.contains(c); })) {
        fail(QStringLiteral("Neveljavno ime delovnega lista: \"%1\"").arg(name));
        return false;
    }
    // The cut names are compared, without regard to case: "Jan" and "JAN" collide, and so do two
    // long names that differ only after the cut.
    for (const QString& used : sheet_names_)
        if (used.compare(cut, Qt::CaseInsensitive) == 0) {
            fail(QStringLiteral("Delovni list \"%1\" že obstaja.").arg(cut));
            return false;
        }
    if (!do_add_sheet(cut)) return false;
    sheet_names_.push_back(cut);
    ++sheet_count_;
    last_row_ = -1;
    longest_.clear();
    widths_.clear();
    hidden_.clear();
    return true;
}

// Lets rows only stay or go forward, while columns within a row may come in any order: after row
// 5, row 5 is accepted again and row 4 is an error. A passed check moves last_row_ at once, so
// setting a row's height also closes the rows above it.
bool SheetWriter::check_cell(int row, int col) {
    if (sheet_count_ == 0) {
        fail(QStringLiteral("Ni delovnega lista za zapis."));
        return false;
    }
    if (row < 0 || col < 0 || row >= max_rows(format_) || col >= max_columns(format_)) {
        fail(QStringLiteral("Celica (%1, %2) je zunaj lista.").arg(row + 1).arg(col + 1));
        return false;
    }
    if (row < last_row_) {
        fail(QStringLiteral("Vrstica %1 je že zapisana.").arg(row + 1));
        return false;
    }
    last_row_ = row;
    return true;
}

void SheetWriter::note_width(int col, int chars) {
    if (col >= static_cast<int>(longest_.size())) longest_.resize(col + 1, 0);
    longest_[col] = std::max(longest_[col], chars);
}

// A column out of range, or a call before the first sheet, is ignored without an error, unlike a
// cell. widths_ and hidden_ always grow together, so one size check serves both.
void SheetWriter::set_column_width(int col, double width) {
    if (sheet_count_ == 0 || col < 0 || col >= max_columns(format_)) return;
    if (col >= static_cast<int>(widths_.size())) {
        widths_.resize(col + 1, -1);
        hidden_.resize(col + 1, false);
    }
    // Negative widths become 0, which keeps -1 free to mark a column whose width was never set.
    widths_[col] = std::max(0.0, width);
    do_column(col, widths_[col], hidden_[col]);
}

void SheetWriter::set_column_hidden(int col, bool hidden) {
    if (sheet_count_ == 0 || col < 0 || col >= max_columns(format_)) return;
    if (col >= static_cast<int>(widths_.size())) {
        widths_.resize(col + 1, -1);
        hidden_.resize(col + 1, false);
    }
    hidden_[col] = hidden;
    // The width passed on is -1 when the column is hidden before it got one.
    do_column(col, widths_[col], hidden);
}

void SheetWriter::set_row_height(int row, double points) {
    if (check_cell(row, 0)) do_row_height(row, points);
}

// Zero rows is a valid call and is passed on; a count out of range is ignored.
void SheetWriter::freeze_rows(int rows) {
    if (sheet_count_ > 0 && rows >= 0 && rows < max_rows(format_)) do_freeze_rows(rows);
}

void SheetWriter::write_text(int row, int col, const QString& text, const CellStyle& style) {
    if (!check_cell(row, col)) return;
    // Both formats hold at most 32767 characters in a cell.
    const QString cut = left_whole(export_text(text), 32767);
    // A cell with line breaks is as wide as its longest line: "Skupaj\nEUR" counts 6, not 10. The
    // last line has no break after it and is compared after the loop.
    int longest = 0, line = 0;
    for (const QChar c : cut) {
        if (c == u'\n') {
            longest = std::max(longest, line);
            line = 0;
        } else {
            ++line;
        }
    }
    longest = std::max(longest, line);
    note_width(col, longest);
    do_text(row, col, cut, style);
}

// Counts only the zeros directly after the first point: "#,##0.00" gives point 5, two decimals and
// grouping, while "0.0#" gives one decimal.
SheetWriter::NumberShape::NumberShape(const QString& number_format) : format(number_format) {
    point = number_format.indexOf(QLatin1Char('.'));
    if (point >= 0)
        while (point + 1 + decimals < number_format.size() && number_format[point + 1 + decimals] == QLatin1Char('0'))
            ++decimals;
    date_time = number_format.contains(QLatin1Char('y')) || number_format.contains(QLatin1Char('h'));
    grouped = number_format.contains(QLatin1Char(','));
}

// Equal data pointers and sizes prove equal text without comparing it, because a stored shape
// shares its string's data and keeps it from being reused. The second pass finds the same text
// held elsewhere. The reference is good only until the next new format, which may move the vector,
// so use it at once.
const SheetWriter::NumberShape& SheetWriter::number_shape(const QString& number_format) {
    // A column's cells share their format's text: found by its data first.
    for (const NumberShape& s : shapes_)
        if (s.format.constData() == number_format.constData() && s.format.size() == number_format.size()) return s;
    for (const NumberShape& s : shapes_)
        if (s.format == number_format) return s;
    return shapes_.emplace_back(number_format);
}

// 1234.5 in "#,##0.00" has 4 digits before the point, so 4 + 1 + 2 = 7, and one separator makes 8,
// as in "1,234.50".
int SheetWriter::shown_length(double value, const NumberShape& shape) {
    const QString& number_format = shape.format;
    const int decimals = shape.decimals, point = shape.point;
    // A date or time is taken to be as long as its format text, whatever the value.
    if (shape.date_time) return number_format.size();
    // The length of Qt's 'f' text of the value (six decimals for General). Ties only move
    // its last digit, so it is the length of the correctly rounded text; away from a power
    // of ten it follows from the digits before the point.
    static constexpr double kPow10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                        1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
    const int precision = number_format.isEmpty() ? 6 : decimals;
    const double magnitude = std::fabs(value);
    int size = -1, dot_at = -1;
    // Below 1e15 the whole part fits a long long, and both the digit count and the precision stay
    // inside kPow10.
    if (magnitude < 1e15 && precision <= 15) {
        const auto whole = static_cast<long long>(magnitude);
        int digits = 1;
        while (digits < 16 && whole >= static_cast<long long>(kPow10[digits])) ++digits;
        // Just below a power of ten, rounding can add a digit: 9.999 with two decimals shows as
        // "10.00". There the gap of 0.001 is not above 0.01, so the short way is left and the text
        // is really made.
        if (kPow10[digits] - magnitude > 1.0 / kPow10[precision]) {
            size = digits + (precision > 0 ? 1 + precision : 0);
            dot_at = precision > 0 ? digits : -1;
        }
    }
    if (size < 0) {
        // The largest double has 309 digits before the point, which sets the order of this size.
        char text[400];
        const char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::fixed, precision).ptr;
        size = static_cast<int>(end - text);
        const char* dot = std::find(static_cast<const char*>(text), end, '.');
        dot_at = dot == end ? -1 : static_cast<int>(dot - text);
    }
    // The sign is added here because the digits were counted on the magnitude.
    int length = size + (value < 0 ? 1 : 0);
    if (shape.grouped) {
        // The digits before the point, or the whole size when the text has no point. Seven digits
        // take (7 - 1) / 3 = 2 separators, three take none.
        const int integer_digits = point >= 0 || dot_at >= 0 ? dot_at : size;
        length += std::max(0, (integer_digits < 0 ? size : integer_digits) - 1) / 3;
    }
    return std::min(length, 20);
}

void SheetWriter::write_number(int row, int col, double value, const CellStyle& style) {
    if (!check_cell(row, col)) return;
    // Infinity and NaN have no cell value in a workbook, so the cell keeps its style and stays
    // empty, with no error and no effect on the width.
    if (!std::isfinite(value)) {
        do_blank(row, col, style);
        return;
    }
    note_width(col, shown_length(value, number_shape(style.number_format)));
    do_number(row, col, value, style);
}

double SheetWriter::day_number(const QDate& date) {
    // Day 60 is the 29 February 1900 Excel keeps; from 1 March 1900 on the count runs from
    // 30 December 1899.
    static const QDate base(1899, 12, 30);
    // 1.3.1900 is 61 days from the base and stays 61. 28.2.1900 is 60 days away and becomes 59,
    // and 1.1.1900 becomes 1, so no real date gets 60.
    double days = static_cast<double>(base.daysTo(date));
    if (days < 61) days -= 1;
    return days;
}

// The time is the fraction of a day by the clock: 18:00 adds 64800000 / 86400000 = 0.75.
double SheetWriter::day_number(const QDateTime& value) {
    const QTime t = value.time();
    return day_number(value.date()) + (t.msecsSinceStartOfDay() / 86400000.0);
}

// A date before the first day number (1.1.1900) is a text in the program's date form.
static CellStyle text_style(const CellStyle& style) {
    // Bold, wrap and fill stay; only the number format is dropped, as it means nothing for a text.
    CellStyle text = style;
    text.number_format.clear();
    return text;
}

// The position is checked by the write method chosen here, so each branch makes exactly one such
// call.
void SheetWriter::write_date(int row, int col, const QDate& date, const CellStyle& style) {
    if (!date.isValid()) {
        write_blank(row, col, style);
    } else if (date.year() < 1900) {
        write_text(row, col, date.toString(QStringLiteral("dd.MM.yyyy")), text_style(style));
    } else {
        write_number(row, col, day_number(date), style);
    }
}

void SheetWriter::write_datetime(int row, int col, const QDateTime& value, const CellStyle& style) {
    if (!value.isValid()) {
        write_blank(row, col, style);
    } else if (value.date().year() < 1900) {
        // The time is shown only as far as it is needed: 15.6.1899 at midnight gives "15.06.1899",
        // at half past two in the afternoon "15.06.1899 14:30:00".
        const QTime t = value.time();
        const QString form = t == QTime(0, 0) ? QStringLiteral("dd.MM.yyyy")
                             : t.msec() == 0  ? QStringLiteral("dd.MM.yyyy hh:mm:ss")
                                              : QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz");
        write_text(row, col, value.toString(form), text_style(style));
    } else {
        write_number(row, col, day_number(value), style);
    }
}

void SheetWriter::write_blank(int row, int col, const CellStyle& style) {
    if (check_cell(row, col)) do_blank(row, col, style);
}

void SheetWriter::write_hyperlink(int row, int col, const QString& target, const QString& text,
                                  const CellStyle& style) {
    if (!check_cell(row, col)) return;
    const QString link = export_text(target);
    const QString shown = left_whole(export_text(text.isEmpty() ? target : text), 32767);
    // The width comes from the text shown, not from the target, and counts the whole text as one
    // line.
    note_width(col, static_cast<int>(shown.size()));
    if (link.isEmpty() || link.size() > 2079)
        do_text(row, col, shown, style);  // not a link either format can hold: the text stays
    else
        do_hyperlink(row, col, link, shown, style);
}

// An area of one cell is allowed. The width is taken from cached, since that is the number shown
// until a recalculation.
void SheetWriter::write_sum(int row, int col, int first_row, int first_col, int last_row, int last_col, double cached,
                            const CellStyle& style) {
    if (!check_cell(row, col)) return;
    if (first_row < 0 || first_col < 0 || last_row < first_row || last_col < first_col ||
        last_row >= max_rows(format_) || last_col >= max_columns(format_)) {
        fail(QStringLiteral("Neveljavno območje vsote."));
        return;
    }
    note_width(col, shown_length(cached, number_shape(style.number_format)));
    do_sum(row, col, first_row, first_col, last_row, last_col, cached, style);
}

// Only the first cell goes through check_cell, so last_row_ stops at first_row and the rows the
// area covers further down can still be written. The text is not counted in the column's width: a
// long heading over several columns must not stretch the first one.
void SheetWriter::merge(int first_row, int first_col, int last_row, int last_col, const QString& text,
                        const CellStyle& style) {
    if (last_row < first_row || last_col < first_col || last_row >= max_rows(format_) ||
        last_col >= max_columns(format_)) {
        fail(QStringLiteral("Neveljavno območje združenih celic."));
        return;
    }
    if (!check_cell(first_row, first_col)) return;
    const QString cut = left_whole(export_text(text), 32767);
    // A merged range needs at least two cells, so a single one is written as plain text.
    if (first_row == last_row && first_col == last_col) {
        do_text(first_row, first_col, cut, style);
        return;
    }
    do_merge(first_row, first_col, last_row, last_col, cut, style);
}

// min_width must not exceed max_width, as std::clamp requires. Call it after the sheet's cells and
// before the next add_sheet, which clears the lengths.
void SheetWriter::best_fit_columns(double min_width, double max_width) {
    for (int col = 0; col < static_cast<int>(longest_.size()); ++col) {
        // Columns with nothing counted, such as those holding only blanks, keep the width they
        // have.
        if (longest_[col] == 0) continue;
        const bool hidden = col < static_cast<int>(hidden_.size()) && hidden_[col];
        // One character is added as a margin: a longest text of 12 gives 13, while with the
        // default limits 2 gives 4 and 250 gives 100.
        set_column_width(col, std::clamp(longest_[col] + 1.0, min_width, max_width));
        if (hidden) set_column_hidden(col, true);
    }
}

// closed_ is set before the writing, so a second call writes nothing and only reports whether an
// error was kept. Without sheets do_close is not called. After an earlier error it still runs, but
// the result is false.
bool SheetWriter::close() {
    if (closed_) return ok();
    closed_ = true;
    if (sheet_count_ == 0) {
        fail(QStringLiteral("Datoteka %1 nima delovnih listov.").arg(file_name_));
        return false;
    }
    const bool written = do_close();
    return written && ok();
}

// Letters count from 1 with no zero digit, hence n - 1 at each step: column 25 is "Z" and 26 is
// "AA". For 255, n is 256 and gives "V", then 9 gives "I", so "IV".
QString SheetWriter::column_letter(int col) {
    QString letters;
    for (int n = col + 1; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

std::unique_ptr<SheetWriter> create_sheet_writer(SpreadsheetFormat format, const QString& file_name) {
    switch (format) {
    case SpreadsheetFormat::Xls: return create_xls_writer(file_name);
    case SpreadsheetFormat::Xlsx: return create_xlsx_writer(file_name);
    }
    // Reached only by a value outside the two formats, which is treated as XLS.
    return create_xls_writer(file_name);
}

}  // namespace zeter
