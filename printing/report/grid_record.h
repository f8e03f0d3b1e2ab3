#pragma once
// The grid record requests of graphic output: every cell, memo, rule, row end and page
// break of a graphic page is one request, with its positions already in millimetres.
// The report computes the geometry, settles each request into a record and writes it as
// one fixed-width line of the report text.

#include <QChar>
#include <QString>

namespace zeter {

struct GridRecordRequest {
    quint8 brush_style = 0;
    int brush_colour = 16777215;
    quint8 pen_style = 0;
    int pen_colour = 0;
    int pen_width = 1;
    double y2 = 0, x2 = 0;
    double wide_ratio = 3.0;
    double bar_width = 0.25;
    quint8 readable_text = 1;
    double bar_height = 2.0;
    int bar_kind = 1;
    int shade = 0;
    double font_size = 0;
    int style = 0;  // weight override, used when 1 to 3
    double cpi = 0;  // characters per inch override, used when above 0
    double raise_percent = 0;
    int weight = 0;  // below 1: the report's current weight
    double grow_percent = 0;
    QChar line_char;
    QString frame;
    QChar alignment = u'L';
    QString text;
    double width = 0;
    double y = 0, x = 0;
};

// Record kinds: 0 cell, 1 cell that ends the row, 2 cell and page break, 5 memo, 7 RTF
// memo from a file, 8/9 cell then portrait/landscape, 10 bar code, 11 picture, 12 line,
// 13 rectangle, 14 relative move, 15 framed-table switch, 16 ellipse.
namespace grid_record_kind {
constexpr int kCell = 0;
constexpr int kCellEndRow = 1;
constexpr int kCellPageBreak = 2;
constexpr int kMemo = 5;
constexpr int kRtf = 7;
constexpr int kPortrait = 8;
constexpr int kLandscape = 9;
constexpr int kBarCode = 10;
constexpr int kPicture = 11;
constexpr int kLine = 12;
constexpr int kRectangle = 13;
constexpr int kMove = 14;
constexpr int kFramedTable = 15;
constexpr int kEllipse = 16;
}  // namespace grid_record_kind

// The six-character code of a record kind ("#$vg01" for a plain cell and unknown kinds).
QString grid_record_code(int kind);

// One request as the report settled it: positions and width in mm, frame letters upper
// case with R as D, the characters per inch and weight in effect, the shrink flag and
// the row factor.
struct GridRecord {
    int kind = 0;
    GridRecordRequest request;
    double cpi = 10;
    int weight = 0;
    bool shrink = false;
    double row_factor = 1;
};

// The record as one line (no line end). Every value is clamped to its field so that a
// large number never shifts the fields after it; a missing line character is written as
// character 0.
QString format_grid_record(const GridRecord& record);
// The same line appended to `line` (a buffer the caller reuses).
void append_grid_record(const GridRecord& record, QString& line);

// An observer of the records as they are written (the report writes the lines itself).
class GridRecordSink {
public:
    virtual ~GridRecordSink() = default;
    virtual void record(const GridRecord& record) = 0;
    virtual void row_end() = 0;     // "#$vg02" alone
    virtual void page_break() = 0;  // "#$vg03" alone
};

}  // namespace zeter
