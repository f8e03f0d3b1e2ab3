/*
 * Turns the value of a report column into its cell text and adds it to the column's running
 * totals. The value comes from one of two sources: ReadField copies a dataset field into the
 * column, or FormatValue with fetch set copies the caller's variable. AddToSums goes to the same
 * source by itself, so it does not need FormatValue first, but with a dataset both need ReadField
 * to have run for the current record. Common numbers and dates are built in small local buffers,
 * and what does not fit those paths goes through the general text helpers.
 */
#include "printing/report/report_column.h"

#include "core/db/dataset.h"
#include "core/text/date_text.h"
#include "core/text/number_text.h"
#include "core/text/rounding.h"
#include "core/text/text_helpers.h"
#include "printing/report/report_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zeter {

namespace {

// The index is the number of decimals. The last entry is for 15, which is why aligned_amount turns
// away anything above that before it reads the table.
constexpr double kDecimalScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// AlignText of a Latin-1 text without blanks at its ends.
QString aligned(const char* text, int length, int width, QChar alignment) {
    // A text longer than the width loses its right end. A negative width counts as 0 and gives an
    // empty string.
    length = std::min(length, std::max(0, width));
    const int fills = std::max(0, width - length);
    int left = 0;
    switch (alignment.toUpper().unicode()) {
    // An odd blank goes to the right: 5 characters in a width of 10 leave 5 blanks, 2 in front and
    // 3 behind.
    case u'C': left = fills / 2; break;
    case u'D':
    case u'R': left = fills; break;
    default: break;
    }
    // The string starts without defined contents, so the three loops below must write exactly
    // length + fills characters: left blanks, the text, then the remaining blanks.
    QString out(length + fills, Qt::Uninitialized);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    for (int i = 0; i < left; ++i) *p++ = u' ';
    // The cast to unsigned char keeps bytes above 127 from being sign-extended into wrong
    // characters.
    for (int i = 0; i < length; ++i) *p++ = static_cast<unsigned char>(text[i]);
    for (int i = left; i < fills; ++i) *p++ = u' ';
    return out;
}

// format_amount_decimals(width, decimals, x) aligned by AlignText, built in one buffer;
// false for what only the general path writes (too wide, beyond 9e15, not finite).
bool aligned_amount(int width, int decimals, double x, QChar alignment, QString& out) {
    if (decimals < 0) decimals = 0;
    // Both limits protect fixed storage: decimals index kDecimalScale, and a width of at most 200
    // fits in the text buffer of 256.
    if (decimals > 15 || width > 200) return false;
    const double r = round_half_even(x, decimals);
    if (!std::isfinite(r)) return false;
    // write_fixed: halves away from zero on the decimal digits.
    const double scaled = r * kDecimalScale[decimals];
    // Below 9e15 each whole number is exact in a double and fits in qint64. The negated comparison
    // also turns away an infinity that the multiplication may have produced.
    if (!(std::fabs(scaled) < 9.0e15)) return false;
    // Repairs the binary error of the scaling: 1.15 * 100 gives slightly less than 115, and
    // rounding, unlike cutting, brings it back to 115.
    const double rounded = std::round(scaled);
    // A negative zero counts as negative, so the digits may first read -0,00. The check near the
    // end blanks that minus when there is enough width.
    const bool negative = std::signbit(rounded) || (rounded == 0 && std::signbit(r));
    char digits[24];
    const int count = static_cast<int>(
        std::to_chars(digits, digits + sizeof digits, static_cast<qint64>(std::fabs(rounded))).ptr - digits);
    char number[48];
    int length = 0;
    if (negative) number[length++] = '-';
    if (decimals > 0) {
        // At least one digit before the decimal comma.
        const int zeros = std::max(0, decimals + 1 - count);
        // The number of digits before the comma. For 0.05 with 2 decimals, rounded is 5 and count
        // is 1, so zeros is 2 and whole is 1, which writes 0,05. For 1234.5, count is 6, zeros is
        // 0 and whole is 4, which writes 1234,50.
        const int whole = zeros + count - decimals;
        for (int i = 0; i < zeros + count; ++i) {
            if (i == whole) number[length++] = ',';
            number[length++] = i < zeros ? '0' : digits[i - zeros];
        }
    } else {
        for (int i = 0; i < count; ++i) number[length++] = digits[i];
    }
    // A width of 0 means no limit here. A number that is too long is left to the general path,
    // never cut.
    if (width > 0 && length > width) return false;
    // Right-aligned in the width, then thousands points take the blanks in front.
    char text[256];
    const int size = std::max(width, length);
    std::memset(text, ' ', static_cast<std::size_t>(size - length));
    std::memcpy(text + size - length, number, static_cast<std::size_t>(length));
    // Works from right to left and stops when no blank is left in front, so the width decides how
    // many points appear. 1234567.89 in a width of 12 has two blanks and becomes 1.234.567,89; in
    // a width of 11 it has one and becomes 1234.567,89.
    for (int p = decimals > 0 ? width - decimals - 4 : width - 3;
         p >= 1 && p <= size && text[p - 1] >= '0' && text[p - 1] <= '9' && text[0] == ' '; p -= 4) {
        // Shifts everything in front of the point one place left, using up one leading blank. The
        // ranges overlap, hence memmove.
        std::memmove(text, text + 1, static_cast<std::size_t>(p - 1));
        text[p - 1] = '.';
    }
    // A negative value that rounds to zero loses its minus.
    if (width > decimals + 2 && size >= decimals + 3 && text[size - decimals - 3] == '-' &&
        text[size - decimals - 2] == '0' && text[size - decimals - 1] == ',' &&
        std::all_of(text + size - decimals, text + size, [](char c) { return c == '0'; }))
        text[size - decimals - 3] = ' ';
    // The blanks were needed only for placing the points. They are stripped so that aligned can
    // pad again for left or centred columns.
    int from = 0, to = size;
    while (from < to && text[from] == ' ') ++from;
    while (to > from && text[to - 1] == ' ') --to;
    out = aligned(text + from, to - from, width, alignment);
    return true;
}

}  // namespace

// The amount as the report shows it: a value that is not finite counts as 0, fewer than 5 decimals
// are rounded, and near-zero results become plain 0. NumberColumn uses it for both printing and
// summing, so totals add up the printed amounts: 1.234 twice with 2 decimals gives 2.46, not 2.47.
double report_amount(double x, int decimals) {
    if (!std::isfinite(x)) return 0;
    if (decimals < 5) x = round_to_decimals(-decimals, x);
    return is_zero_float(x) ? 0 : x;
}

ReportColumn::ReportColumn(QChar kind, int line_in, const QString& caption_in, int width_in, int decimals_in,
                           db::Dataset* dataset_in, const QString& field, const QString& frame_in, int weight,
                           const QString* name_var, const QString& name_field_in, const QString& table,
                           const QString& key_field, const QString& lookup_name)
    : line(line_in),
      width(width_in),
      decimals(decimals_in),
      caption(caption_in),
      name_variable(name_var),
      dataset(dataset_in),
      field_name(field.trimmed()),
      name_field(name_field_in.trimmed()),
      lookup_table(table.trimmed()),
      lookup_key_field(key_field.trimmed()),
      lookup_name_field(lookup_name.trimmed()),
      frame(frame_in.trimmed().toUpper()),
      kind_letter(kind),
      cell_weight(weight) {
    // source_kind steers ReadField and is set just for columns with a dataset; kind_letter is set
    // in either case.
    if (dataset) source_kind = kind;
    if (!lookup_table.isEmpty()) {
        if (lookup_key_field.isEmpty()) lookup_key_field = QStringLiteral("SIFRA");
        if (lookup_name_field.isEmpty()) lookup_name_field = QStringLiteral("NAZIV");
    }
}

// Returns false only when the dataset lacks the field, and the column then keeps its previous
// value. Without a dataset there is nothing to read and the answer is true.
bool ReportColumn::ReadField() {
    if (!dataset) return true;
    // The field's place is looked up again only when the dataset changed or moved it.
    if (field_dataset_ != dataset || field_index_ < 0 || field_index_ >= dataset->field_count() ||
        dataset->field_def(field_index_).name.compare(field_name, Qt::CaseInsensitive) != 0 ||
        dataset->field_count() != field_count_) {
        // All three are stored together because the test above compares each of them. A negative
        // index fails that test, so a field that was not found is searched for again at the next
        // call.
        field_dataset_ = dataset;
        field_index_ = dataset->field_index(field_name);
        field_count_ = dataset->field_count();
    }
    const db::Field f = dataset->field(field_index_);
    if (!f.exists()) return false;
    switch (source_kind.unicode()) {
    // A nonzero number counts as true, and so does a true value in a real boolean field.
    case u'B': bool_value = f.as_integer() != 0 || (f.type() == db::FieldType::Boolean && f.as_boolean()); break;
    case u'C': text_value = f.as_string(); break;
    case u'D': {
        if (f.is_null()) {
            // A null date must clear the value of the previous record. DateColumn shows the
            // invalid date as blanks when it has no format.
            date_value = QDateTime();
            break;
        }
        // Only values that are pure dates go through the cache, whose key is the day. Anything
        // else is converted directly, so a time of day is never lost to a cached midnight.
        const QVariant v = f.type() == db::FieldType::Date ? f.value() : QVariant();
        if (v.typeId() != QMetaType::QDate) {
            date_value = f.as_date_time();
            break;
        }
        const qint64 day = v.toDate().toJulianDay();
        const auto known = midnights_.find(day);
        if (known != midnights_.end()) {
            date_value = known->second;
            break;
        }
        date_value = f.as_date_time();
        // Keeps the cache from growing without limit: at 4096 different days it is emptied and
        // starts again.
        if (midnights_.size() >= 4096) midnights_.clear();
        midnights_.emplace(day, date_value);
        break;
    }
    case u'I': int_value = static_cast<int>(f.as_integer()); break;
    case u'N': number_value = f.as_double(); break;
    default: break;
    }
    return true;
}

QString ReportColumn::AlignText(const QString& text) const {
    // QString::left returns the whole text for a negative count, so the width is raised to at
    // least 0 first.
    const QString t = text.trimmed().left(std::max(0, width));
    switch (alignment.toUpper().unicode()) {
    case u'C': return center_text_with(t, u' ', width);
    case u'D':
    case u'R': return pad_left(t, width);
    default: return pad_right(t, width);
    }
}

// Adds the value to each entry of sums, so the totals run side by side and none is derived from
// another.
void ReportColumn::add_to_all(long double v) {
    for (long double& s : sums) s += v;
}

BooleanColumn::BooleanColumn(int line, const QString& caption, int width, const bool* v, db::Dataset* dataset,
                             const QString& field_name, const QString& frame, int cell_weight)
    : ReportColumn(u'B', line, caption, width, 0, dataset, field_name, frame, cell_weight, nullptr, {}, {}, {}, {}),
      variable(v) {}

// With fetch set and no dataset the variable is copied first; otherwise the stored value is
// formatted again. A column narrower than 2 cannot hold Da or Ne and gets the short form.
QString BooleanColumn::FormatValue(bool fetch, bool) {
    if (fetch && !dataset && variable) bool_value = *variable;
    return AlignText(width < 2 ? bool_to_dn(bool_value) : choose_text(bool_value, QStringLiteral("Da"), QStringLiteral("Ne")));
}

// The total of a boolean column is the number of true values. The variable is read directly, so
// the result does not depend on an earlier fetch.
void BooleanColumn::AddToSums() {
    const bool v = dataset || !variable ? bool_value : *variable;
    if (v) add_to_all(1);
}

TextColumn::TextColumn(int line, const QString& caption, int width, const QString* v, db::Dataset* dataset,
                       const QString& field_name, const QString& frame, int cell_weight, const QString* name_variable,
                       const QString& name_field, const QString& lookup_table, const QString& key_field,
                       const QString& lookup_name_field)
    : ReportColumn(u'C', line, caption, width, 0, dataset, field_name, frame, cell_weight, name_variable, name_field,
                   lookup_table, key_field, lookup_name_field),
      variable(v) {}

QString TextColumn::FormatValue(bool fetch, bool graphic) {
    if (fetch && !dataset && variable) text_value = *variable;
    QString value = text_value;
    if (!format.isEmpty()) value = apply_substring_format(format, value);
    // These three texts are returned as they are, without cutting or padding, even when the column
    // is narrower. The test comes after the substring format, so it sees the final value.
    if (value == QLatin1String("$vr$r0") || value == QLatin1String("$vr$r1") || value == QLatin1String("$vr$r2"))
        return value;
    // Graphic output gets no padding and may run to one and a half widths: a width of 15 allows 22
    // characters.
    if (graphic) return value.trimmed().left(width + width / 2);
    // Here the cut comes before the trim, so leading blanks use up width: two blanks and abcdef in
    // a width of 5 give abc and two blanks.
    return AlignText(value.left(width));
}

IntegerColumn::IntegerColumn(int line, const QString& caption, int width, const int* v, db::Dataset* dataset,
                             const QString& field_name, const QString& frame, int cell_weight,
                             const QString* name_variable, const QString& name_field, const QString& lookup_table,
                             const QString& key_field, const QString& lookup_name_field)
    : ReportColumn(u'I', line, caption, width, 0, dataset, field_name, frame, cell_weight, name_variable, name_field,
                   lookup_table, key_field, lookup_name_field),
      variable(v) {}

QString IntegerColumn::FormatValue(bool fetch, bool) {
    if (fetch && !dataset && variable) int_value = *variable;
    int digits = 0;
    const int bang = static_cast<int>(format.indexOf(u'!'));
    if (bang >= 0) {
        QString n;
        // Reads at most three digits after the exclamation mark. With !6, a width of 8 and the
        // value 42 the text is 000042, then aligned. No digits give 0 and the plain path below.
        for (int i = bang + 1; i < format.size() && n.size() < 3 && format.at(i).isDigit(); ++i) n += format.at(i);
        digits = std::min(n.toInt(), width);
    }
    if (digits > 0) return AlignText(int_to_zero_padded(int_value, digits));
    char text[16];
    return aligned(text, static_cast<int>(std::to_chars(text, text + sizeof text, int_value).ptr - text), width,
                   alignment);
}

void IntegerColumn::AddToSums() {
    const int v = dataset || !variable ? int_value : *variable;
    // Level -1 turns the total into a count: each call adds 1 whatever the value is.
    add_to_all(level == -1 ? 1 : v);
}

DateColumn::DateColumn(int line, const QString& caption, int width, const QDateTime* v, db::Dataset* dataset,
                       const QString& field_name, const QString& frame, int cell_weight)
    : ReportColumn(u'D', line, caption, width, 0, dataset, field_name, frame, cell_weight, nullptr, {}, {}, {}, {}),
      variable(v) {}

QString DateColumn::FormatValue(bool fetch, bool) {
    if (fetch && !dataset && variable) date_value = *variable;
    const double x = date_value.isValid() ? encode_date_time(date_value) : 0;
    // A custom format is also applied to a missing date, which arrives here as 0. Only the default
    // format leaves such a cell blank.
    if (!format.isEmpty()) return AlignText(format_date_custom(format, x));
    if (!(x > 0)) return AlignText(QString());
    // format_date_time("dd.mm.yyyy", x): the day x counts, its year at least four digits.
    const QDate day = decode_date(x);
    char text[24];
    char* p = text;
    auto two = [&p](int n) {
        *p++ = static_cast<char>('0' + n / 10);
        *p++ = static_cast<char>('0' + n % 10);
    };
    two(day.day());
    *p++ = '.';
    two(day.month());
    *p++ = '.';
    const int year = day.year();
    // The two-digit writer can produce just four year digits, so other years take the general path
    // and the part already in the buffer is dropped. Year 987 stays here and becomes 0987.
    if (year < 0 || year > 9999) return AlignText(format_date_time(QStringLiteral("dd.mm.yyyy"), x));
    two(year / 100);
    two(year % 100);
    return aligned(text, static_cast<int>(p - text), width, alignment);
}

void DateColumn::AddToSums() {
    // Dates have no sum; they add to the totals only as a count, at level -1.
    if (level == -1) add_to_all(1);
}

NumberColumn::NumberColumn(int line, const QString& caption, int width, int decimals, const double* v,
                           db::Dataset* dataset, const QString& field_name, const QString& frame, int cell_weight)
    : ReportColumn(u'N', line, caption, width, decimals, dataset, field_name, frame, cell_weight, nullptr, {}, {}, {},
                   {}),
      variable(v) {}

QString NumberColumn::FormatValue(bool fetch, bool) {
    if (fetch && !dataset && variable) number_value = *variable;
    const double amount = report_amount(number_value, decimals);
    QString text;
    // The direct path handles the usual amounts. When it returns false, the general formatter
    // writes the same rounded amount.
    if (aligned_amount(width, decimals, amount, alignment, text)) return text;
    return AlignText(format_amount_decimals(width, decimals, amount));
}

void NumberColumn::AddToSums() {
    const double v = dataset || !variable ? number_value : *variable;
    add_to_all(level == -1 ? 1 : report_amount(v, decimals));
}

}  // namespace zeter
