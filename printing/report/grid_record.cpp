#include "printing/report/grid_record.h"

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

// A number with two decimals right-aligned in width characters, clamped to what fits.
QString fixed2(double v, int width) {
    if (!std::isfinite(v)) v = 0;
    const double max = std::pow(10.0, width - 3) - 0.01;
    const double min = -(std::pow(10.0, width - 4) - 0.01);
    v = std::clamp(v, min, max);
    return QString::number(v, 'f', 2).rightJustified(width, u' ', true);
}

QString integer(long long v, int width) {
    long long max = 1, min = 1;
    for (int i = 0; i < width; ++i) max *= 10;
    min = max / 10;
    v = std::clamp(v, -(min - 1), max - 1);
    return QString::number(v).rightJustified(width, u' ', true);
}

QChar one_char(QChar c) { return c.isNull() || c == u'\r' || c == u'\n' ? QChar(0) : c; }

// A line break would end the record and turn the rest into a text line.
QString one_line(QString text) {
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

}  // namespace

QString grid_record_code(int kind) {
    switch (kind) {
    case grid_kind::kCellEndRow: return QStringLiteral("#$vg02");
    case grid_kind::kCellPageBreak: return QStringLiteral("#$vg03");
    case grid_kind::kMemo: return QStringLiteral("#$vg05");
    case grid_kind::kRtf: return QStringLiteral("#$vg07");
    case grid_kind::kPortrait: return QStringLiteral("#$vg08");
    case grid_kind::kLandscape: return QStringLiteral("#$vg09");
    case grid_kind::kBarCode: return QStringLiteral("#$vg10");
    case grid_kind::kPicture: return QStringLiteral("#$vg04");
    case grid_kind::kLine: return QStringLiteral("#$vg11");
    case grid_kind::kRectangle: return QStringLiteral("#$vg12");
    case grid_kind::kMove: return QStringLiteral("#$vg14");
    case grid_kind::kFramedTable: return QStringLiteral("#$vg15");
    case grid_kind::kEllipse: return QStringLiteral("#$vg16");
    default: return QStringLiteral("#$vg01");
    }
}

QString format_grid_record(const GridRecord& record) {
    const GridRecordRequest& q = record.request;
    QString line = grid_record_code(record.kind);
    line += fixed2(q.x, 6) + fixed2(q.y, 6);
    switch (record.kind) {
    case grid_kind::kPicture:
        return line + fixed2(q.width, 6) + fixed2(q.bar_height, 6) + one_line(q.text);
    case grid_kind::kLine:
    case grid_kind::kRectangle:
    case grid_kind::kEllipse:
        return line + fixed2(q.x2, 6) + fixed2(q.y2, 6) + integer(q.pen_width, 6) + integer(q.pen_colour, 12) +
               integer(q.pen_style, 6) + integer(q.brush_colour, 12) + integer(q.brush_style, 6);
    default: break;
    }
    line += fixed2(q.width, 6) + fixed2(record.cpi, 5) + integer(record.weight, 2) + one_char(q.alignment);
    line += one_line(q.frame.left(3)).rightJustified(3, u' ');
    line += one_char(q.line_char);
    line += record.shrink ? u'1' : u'0';
    line += fixed2(record.row_factor, 5) + fixed2(q.font_size, 5);
    if (record.kind == grid_kind::kBarCode)
        line += fixed2(q.bar_width, 5) + fixed2(q.wide_ratio, 5);
    else
        line += integer(q.shade, 5) + integer(q.shade, 5);
    return line + one_line(q.text);
}

}  // namespace zeter
