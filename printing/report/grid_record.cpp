/*
 * Writes one settled grid request as one line of report text: a six-character code, a run of
 * fixed-width fields, then the free text for the kinds that carry it. append_grid_record gathers
 * the fields in a Fields buffer and joins them to the caller's line in one step, while
 * format_grid_record does the same into a new string. Numbers are clamped before they are written
 * and line breaks are replaced, so the position of a field depends on the record kind alone.
 */
#include "printing/report/grid_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zeter {

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

double pow10(int n) { return n >= 0 && n < 13 ? kPow10[n] : std::pow(10.0, n); }

// The fixed part of a record, written character by character before it joins the line.
struct Fields {
    // The fields of one record must stay within 128 characters in total. The longest run is that
    // of a line, rectangle or ellipse: 12 + 12 + 6 + 12 + 6 + 12 + 6 = 66.
    char16_t text[128];
    int size = 0;

    void add(QChar c) { text[size++] = c.unicode(); }
    // Latin-1 bytes right-aligned in width characters; a longer text keeps its first width.
    void right(const char* bytes, int length, int width) {
        for (int i = length; i < width; ++i) text[size++] = u' ';
        for (int i = 0; i < std::min(length, width); ++i) text[size++] = static_cast<unsigned char>(bytes[i]);
    }
};

// No terminator is written; the result points past the last digit. 1234 gives 12.34 and 5 gives
// 0.05.
char* hundredths_text(char* p, char* end, unsigned long long hundredths) {
    p = std::to_chars(p, end, hundredths / 100).ptr;
    *p++ = '.';
    *p++ = static_cast<char>('0' + hundredths % 100 / 10);
    *p++ = static_cast<char>('0' + hundredths % 10);
    return p;
}

// v with two decimals as Qt's 'f' writes it: a signed zero loses its minus, a negative
// value that rounds to zero keeps it, exact halves go away from zero, everything else is
// correctly rounded.
int two_decimals(double v, char* out, char* end) {
    if (v == 0) v = 0.0;
    const double scaled = v * 100;
    if (std::fabs(scaled) < 1e15) {
        // Away from a half the scaled value's rounding error cannot change the result.
        const double floor = std::floor(scaled);
        const double fraction = scaled - floor;
        // Closer to a half, the product may have rounded across it. 1.005 is stored slightly below
        // its decimal value, so it is left to to_chars, which gives 1.00.
        if (std::fabs(fraction - 0.5) > 1e-6) {
            const long long n = static_cast<long long>(floor) + (fraction > 0.5 ? 1 : 0);
            char* p = out;
            // The test on v keeps the minus when n is 0: -0.001 scales to -0.1, floor -1, fraction
            // 0.9, n 0, written as -0.00.
            if (n < 0 || v < 0) *p++ = '-';
            const unsigned long long magnitude =
                n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
            return static_cast<int>(hundredths_text(p, end, magnitude) - out);
        }
    }
    // Exact halves are the odd multiples of 1/8.
    const double eighths = v * 8;
    if (std::fabs(v) < 1e6 && eighths == std::trunc(eighths) && std::fmod(eighths, 2.0) != 0) {
        char* p = out;
        if (v < 0) *p++ = '-';
        // An eighth is 12.5 hundredths, so an odd count ends in a half and the added 1 rounds it
        // up: 0.125 gives (25 + 1) / 2 = 13, written 0.13. to_chars would round this tie to even,
        // 0.12.
        const auto hundredths = static_cast<unsigned long long>((static_cast<long long>(std::fabs(eighths)) * 25 + 1) / 2);
        return static_cast<int>(hundredths_text(p, end, hundredths) - out);
    }
    return static_cast<int>(std::to_chars(out, end, v, std::chars_format::fixed, 2).ptr - out);
}

// A number with two decimals right-aligned in width characters, clamped to what fits.
void fixed2(Fields& f, double v, int width) {
    // std::clamp would let a NaN through unchanged.
    if (!std::isfinite(v)) v = 0;
    const double max = pow10(width - 3) - 0.01;
    // The minus takes one position, so width 6 holds -99.99 to 999.99 and width 5 holds -9.99 to
    // 99.99. Clamping before rounding keeps 999.996 from becoming 1000.00.
    const double min = -(pow10(width - 4) - 0.01);
    v = std::clamp(v, min, max);
    char buffer[48];
    f.right(buffer, two_decimals(v, buffer, buffer + sizeof buffer), width);
}

void integer(Fields& f, long long v, int width) {
    long long max = 1, min = 1;
    for (int i = 0; i < width; ++i) max *= 10;
    min = max / 10;
    // Width 6 holds -99999 to 999999, width 2 holds -9 to 99.
    v = std::clamp(v, -(min - 1), max - 1);
    char buffer[24];
    f.right(buffer, static_cast<int>(std::to_chars(buffer, buffer + sizeof buffer, v).ptr - buffer), width);
}

QChar one_char(QChar c) { return c.isNull() || c == u'\r' || c == u'\n' ? QChar(0) : c; }

// A line break would end the record and turn the rest into a text line.
void one_line(QString& line, QStringView text) {
    const qsizetype from = line.size();
    line += text;
    // Taken after the append, which may move the buffer. Only the new part is scanned.
    QChar* p = line.data() + from;
    for (QChar* end = line.data() + line.size(); p != end; ++p)
        if (*p == u'\r' || *p == u'\n') *p = u' ';
}

}  // namespace

// The digits of a code are not the kind number: kind 11 is written as 04, kind 12 as 11.
QString grid_record_code(int kind) {
    switch (kind) {
    case grid_record_kind::kCellEndRow: return QStringLiteral("#$vg02");
    case grid_record_kind::kCellPageBreak: return QStringLiteral("#$vg03");
    case grid_record_kind::kMemo: return QStringLiteral("#$vg05");
    case grid_record_kind::kRtf: return QStringLiteral("#$vg07");
    case grid_record_kind::kPortrait: return QStringLiteral("#$vg08");
    case grid_record_kind::kLandscape: return QStringLiteral("#$vg09");
    case grid_record_kind::kBarCode: return QStringLiteral("#$vg10");
    case grid_record_kind::kPicture: return QStringLiteral("#$vg04");
    case grid_record_kind::kLine: return QStringLiteral("#$vg11");
    case grid_record_kind::kRectangle: return QStringLiteral("#$vg12");
    case grid_record_kind::kMove: return QStringLiteral("#$vg14");
    case grid_record_kind::kFramedTable: return QStringLiteral("#$vg15");
    case grid_record_kind::kEllipse: return QStringLiteral("#$vg16");
    default: return QStringLiteral("#$vg01");
    }
}

void append_grid_record(const GridRecord& record, QString& line) {
    const GridRecordRequest& q = record.request;
    line += grid_record_code(record.kind);
    Fields f;
    fixed2(f, q.x, 6);
    fixed2(f, q.y, 6);
    switch (record.kind) {
    case grid_record_kind::kPicture:
        fixed2(f, q.width, 6);
        // A picture has four numbers only, and its last one travels in bar_height.
        fixed2(f, q.bar_height, 6);
        line += QStringView(f.text, f.size);
        one_line(line, q.text);
        return;
    case grid_record_kind::kLine:
    case grid_record_kind::kRectangle:
    case grid_record_kind::kEllipse:
        // These shapes end after their numbers; width and text of the request are not written.
        fixed2(f, q.x2, 6);
        fixed2(f, q.y2, 6);
        integer(f, q.pen_width, 6);
        integer(f, q.pen_colour, 12);
        integer(f, q.pen_style, 6);
        integer(f, q.brush_colour, 12);
        integer(f, q.brush_style, 6);
        line += QStringView(f.text, f.size);
        return;
    default: break;
    }
    fixed2(f, q.width, 6);
    fixed2(f, record.cpi, 5);
    integer(f, record.weight, 2);
    f.add(one_char(q.alignment));
    const QStringView frame = QStringView(q.frame).left(3);
    // Short frames are padded on the left: D becomes two blanks and D.
    for (qsizetype i = frame.size(); i < 3; ++i) f.add(u' ');
    for (const QChar c : frame) f.add(c == u'\r' || c == u'\n' ? QChar(u' ') : c);
    f.add(one_char(q.line_char));
    f.add(record.shrink ? u'1' : u'0');
    fixed2(f, record.row_factor, 5);
    fixed2(f, q.font_size, 5);
    if (record.kind == grid_record_kind::kBarCode) {
        fixed2(f, q.bar_width, 5);
        fixed2(f, q.wide_ratio, 5);
    } else {
        // shade fills both fields, so the text starts at the same column as in a bar code record.
        integer(f, q.shade, 5);
        integer(f, q.shade, 5);
    }
    line += QStringView(f.text, f.size);
    one_line(line, q.text);
}

QString format_grid_record(const GridRecord& record) {
    QString line;
    line.reserve(64 + record.request.text.size());
    append_grid_record(record, line);
    return line;
}

}  // namespace zeter
