// The grid record lines of graphic output: exact field layout of every record shape,
// values clamped to their fields, and what the report writes into its text stream.

#include "report_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace zeter {
namespace {

// The character a cell line holds at index 35 when the request names no line character. It takes
// up its place like a printed one, so the shrink character after it stays at index 36.
const QChar kNul(0);

// Splitting at the line ends leaves an empty piece after the last one, which is dropped, so the
// size of the list is the number of lines written. Without a stream the list is empty.
QStringList stream_lines(PrintReport& r) {
    if (!r.output().stream) return {};
    QStringList lines = r.output().stream->text().split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

TEST(GridRecordLine, CellFieldsAndTextFromColumn58) {
    GridRecord rec;
    rec.request.x = 10;
    rec.request.width = 40.5;
    rec.request.text = "Besedilo";
    rec.cpi = 10;
    const QString line = format_grid_record(rec);
    const QString expected = QStringLiteral("#$vg01 10.00  0.00 40.5010.00 0L   ") + kNul +
                             QStringLiteral("0 1.00 0.00    0    0Besedilo");
    EXPECT_EQ(line, expected);
    EXPECT_EQ(line.indexOf("Besedilo"), 57);  // column 58

    rec.request.line_char = u'_';
    rec.request.frame = "LD";
    rec.request.shade = 200;
    rec.weight = 1;
    rec.shrink = true;
    rec.request.font_size = 8.5;
    rec.row_factor = 1.25;
    // The two-letter frame is set to the right of its three places, and the single shade of 200
    // fills both five-place fields before the text.
    EXPECT_EQ(format_grid_record(rec),
              QStringLiteral("#$vg01 10.00  0.00 40.5010.00 1L LD_1 1.25 8.50  200  200Besedilo"));
}

TEST(GridRecordLine, CodesOfEveryKind) {
    // The number in the code can't be worked out from the kind: 8 gives 08, but 11 gives 04, 12
    // gives 11 and 13 gives 12. Kind 3 shares the code of kind 0, and the unknown kinds -1 and 99
    // fall back to it too.
    const std::vector<std::pair<int, const char*>> table = {
        {0, "#$vg01"},  {1, "#$vg02"},  {2, "#$vg03"},  {3, "#$vg01"},  {5, "#$vg05"},  {7, "#$vg07"},
        {8, "#$vg08"},  {9, "#$vg09"},  {10, "#$vg10"}, {11, "#$vg04"}, {12, "#$vg11"}, {13, "#$vg12"},
        {14, "#$vg14"}, {15, "#$vg15"}, {16, "#$vg16"}, {-1, "#$vg01"}, {99, "#$vg01"}};
    for (const auto& [kind, code] : table) EXPECT_EQ(grid_record_code(kind), code) << kind;
}

TEST(GridRecordLine, BarCodePictureAndShapeLayouts) {
    GridRecord bar;
    bar.kind = grid_record_kind::kBarCode;
    bar.request.x = 5;
    bar.request.y = 20;
    bar.request.width = 50;
    bar.request.line_char = u'2';
    bar.request.text = "ABC-123";
    bar.cpi = 12;
    bar.shrink = true;
    bar.row_factor = 3;
    bar.request.bar_width = 0.33;
    bar.request.wide_ratio = 2.5;
    // A bar code keeps the cell layout up to the font size. The bar width and the wide ratio then
    // take the two places where a cell has its shade, so the text still starts at index 57.
    EXPECT_EQ(format_grid_record(bar),
              QStringLiteral("#$vg10  5.00 20.00 50.0012.00 0L   21 3.00 0.00 0.33 2.50ABC-123"));

    GridRecord pic;
    pic.kind = grid_record_kind::kPicture;
    pic.request.x = 10;
    pic.request.y = 50;
    pic.request.width = 60;
    pic.request.bar_height = 90;
    pic.request.text = "/tmp/slika.png";
    // A picture line has just four 6:2 numbers after the code, the last being the height, so its
    // path starts at index 30 and not at 57.
    EXPECT_EQ(format_grid_record(pic), QStringLiteral("#$vg04 10.00 50.00 60.00 90.00/tmp/slika.png"));

    GridRecord rect;
    rect.kind = grid_record_kind::kRectangle;
    rect.request.x = 1;
    rect.request.y = 2;
    rect.request.x2 = 30;
    rect.request.y2 = 40;
    rect.request.pen_width = 2;
    rect.request.pen_colour = 255;
    rect.request.brush_style = 1;
    const QString line = format_grid_record(rect);
    // After the four coordinates come fields of 6, 12, 6, 12 and 6 places. The 0 and the 16777215
    // appear though the test sets neither value.
    EXPECT_EQ(line, QStringLiteral("#$vg12  1.00  2.00 30.00 40.00     2         255     0    16777215     1"));
    // The 6 taken off is the code: 72 characters less 6 leave 66, one above the limit, so
    // narrowing a field by a single place would already fail here.
    EXPECT_GT(line.size() - 6, 65);  // the interpreter's minimum for shapes
}

TEST(GridRecordLine, ValuesAreClampedToTheirFields) {
    GridRecord rec;
    rec.request.x = 12345.678;   // wider than 6:2
    rec.request.y = -500;        // below what 6:2 holds
    rec.request.width = std::nan("");
    rec.cpi = 250;               // wider than 5:2
    rec.weight = 123;            // wider than 2
    rec.request.shade = 300000;  // wider than 5
    rec.request.frame = "ALLX";
    rec.request.text = "T";
    const QString line = format_grid_record(rec);
    // Too large a number becomes the largest its field can show and too small a one the smallest,
    // while the NaN width becomes 0.00. The frame keeps its first three letters. The ten nines are
    // the shade, held at 99999 and written twice.
    EXPECT_EQ(line, QStringLiteral("#$vg01999.99-99.99  0.0099.9999LALL") + kNul +
                        QStringLiteral("0 1.00 0.00") + QString(10, u'9') + u'T');
    EXPECT_EQ(line.indexOf(u'T', 50), 57);

    // A line break inside a text would end the record early.
    rec.request.text = "a\r\nb\nc\rd";
    rec.request.line_char = u'\n';
    const QString broken = format_grid_record(rec);
    // Each CR and each LF becomes one blank, so the CR LF pair after the a leaves two and the text
    // keeps its length.
    EXPECT_EQ(broken.mid(57), "a  b c d");
    // As a line character the line break turns into the NUL of an unset one, not into a blank.
    EXPECT_EQ(broken.at(35), kNul);
    EXPECT_FALSE(broken.contains(u'\n') || broken.contains(u'\r'));
}

// Halves, signed zeros, tiny and huge values in the 6:2 and 5:2 fields and the integer
// fields, as the lines have always been written.
TEST(GridRecordLine, NumbersAreRoundedAndSignedAsBefore) {
    struct Case {
        double v;
        int i;
        const char* expected;  // x (6:2), cpi (5:2), weight (2), shade (5)
    };
    // Rounding goes by the binary value. 0.125 is an exact half and goes away from zero to 0.13,
    // whereas 0.015 is stored slightly below the half and gives 0.01. Tiny negatives keep their
    // sign as -0.00, but -0.0 itself loses it. Infinities become 0.00, while 1e300 stops at the
    // field's limit. The sign takes a place in the integer fields, so a weight of -10 ends at -9.
    const Case cases[] = {
        {0.0, 0, "  0.00| 0.00| 0|    0"},
        {-0.0, -1, "  0.00| 0.00|-1|   -1"},
        {0.005, 1, "  0.01| 0.01| 1|    1"},
        {0.015, -9, "  0.01| 0.01|-9|   -9"},
        {0.025, -10, "  0.03| 0.03|-9|  -10"},
        {-0.005, 99, " -0.01|-0.01|99|   99"},
        {-0.015, 100, " -0.01|-0.01|99|  100"},
        {-0.0049, -99999, " -0.00|-0.00|-9|-9999"},
        {1.005, 9999, "  1.00| 1.00|99| 9999"},
        {2.675, -9999, "  2.67| 2.67|-9|-9999"},
        {-2.675, 99999, " -2.67|-2.67|99|99999"},
        {99.995, -100000, "100.00|99.99|-9|-9999"},
        {-99.985, 12, "-99.98|-9.99|12|   12"},
        {999.985, 0, "999.99|99.99| 0|    0"},
        {999.995, 0, "999.99|99.99| 0|    0"},
        {-99.995, 0, "-99.99|-9.99| 0|    0"},
        {1e-300, 0, "  0.00| 0.00| 0|    0"},
        {-1e-300, 0, " -0.00|-0.00| 0|    0"},
        {1e300, 0, "999.99|99.99| 0|    0"},
        {-1e300, 0, "-99.99|-9.99| 0|    0"},
        {std::numeric_limits<double>::infinity(), 0, "  0.00| 0.00| 0|    0"},
        {-std::numeric_limits<double>::infinity(), 0, "  0.00| 0.00| 0|    0"},
        {123.456, 0, "123.46|99.99| 0|    0"},
        {0.125, 0, "  0.13| 0.13| 0|    0"},
        {-0.125, 0, " -0.13|-0.13| 0|    0"},
        {0.625, 0, "  0.63| 0.63| 0|    0"},
        {-0.625, 0, " -0.63|-0.63| 0|    0"},
    };
    for (const Case& c : cases) {
        GridRecord rec;
        rec.request.x = c.v;
        rec.cpi = c.v;
        rec.weight = c.i;
        rec.request.shade = c.i;
        const QString line = format_grid_record(rec);
        // Cuts x, cpi, weight and shade out of the line by position. The bars keep the padding of
        // each field visible, so a value that slips by one place fails the comparison.
        const QString fields = line.mid(6, 6) + u'|' + line.mid(24, 5) + u'|' + line.mid(29, 2) + u'|' + line.mid(47, 5);
        EXPECT_EQ(fields.toStdString(), c.expected) << c.v << " " << c.i;
    }
}

TEST(GridRecordStream, TheReportWritesItsRecordsAsLines) {
    test::ReportFixture f;
    auto r = f.graphic_report();
    ASSERT_TRUE(r);
    r->SetCharsPerInch(0, 10);
    // What the report has already put into its stream is counted first, so that the checks below
    // see just the lines of the calls that follow.
    const qsizetype before = stream_lines(*r).size();

    GridRecordRequest q;
    q.frame = "lr";
    q.x = 4;
    q.width = 10;
    q.grow_percent = 5;
    q.text = "Celica";
    r->EmitGridRecord(grid_record_kind::kCell, true, q);
    r->SetFramedTable(true);
    // The repeated call writes nothing, as the setting is already on: six calls leave five lines.
    r->SetFramedTable(true);
    r->GridEndRows(0);
    r->GridPageBreak();
    r->GridMove(0, -1.5);

    const QStringList lines = stream_lines(*r).mid(before);
    ASSERT_EQ(lines.size(), 5) << lines.join('|').toStdString();
    // 4 and 10 characters at 10 cpi are 10 and 25 mm; grow 5 % sets the shrink character.
    EXPECT_EQ(lines[0].left(6), "#$vg01");
    // The conversion counts 25 mm to the inch: 4 / 10 * 25 = 10.00 and 10 / 10 * 25 = 25.00.
    EXPECT_EQ(lines[0].mid(6, 18), " 10.00  0.00 25.00");
    // Growing by 5 % divides the characters per inch: 10 / 1.05 gives 9.52, set to the right in
    // five places.
    EXPECT_EQ(lines[0].mid(24, 5), QString::number(10 / 1.05, 'f', 2).rightJustified(5));
    // EmitGridRecord turns the request's lr into the letters LD, whereas format_grid_record writes
    // a frame's letters as they stand.
    EXPECT_EQ(lines[0].mid(32, 3), " LD");
    EXPECT_EQ(lines[0].mid(36, 1), "1");
    EXPECT_EQ(lines[0].mid(57), "Celica");
    EXPECT_EQ(lines[1].left(6), "#$vg15");
    EXPECT_EQ(lines[1].mid(18, 6), "  1.00");
    EXPECT_EQ(lines[2], "#$vg02");
    EXPECT_EQ(lines[3], "#$vg03");
    EXPECT_EQ(lines[4].left(18), "#$vg14  0.00 -1.50");
}

TEST(GridRecordStream, GrowAndRaiseMoveThePagePosition) {
    test::ReportFixture f;
    auto r = f.graphic_report();
    ASSERT_TRUE(r);
    const double lh = r->line_height_mm();
    GridRecordRequest q;
    q.grow_percent = 20;
    q.raise_percent = 50;
    double y = r->page_y_mm();
    r->EmitGridRecord(grid_record_kind::kCell, true, q);  // only row ends move
    EXPECT_DOUBLE_EQ(r->page_y_mm(), y);
    r->EmitGridRecord(grid_record_kind::kCellEndRow, true, q);
    // Grow and raise multiply, and the plain row height is taken off: 1.2 * 1.5 - 1 = 0.8 of a
    // line height is added here.
    EXPECT_NEAR(r->page_y_mm(), y + (1.2 * 1.5 - 1) * lh, 1e-9);
    EXPECT_EQ(stream_lines(*r).back().mid(37, 5), " 1.50");  // the row field is the raise

    y = r->page_y_mm();
    q.grow_percent = -30;  // negative counts as 0
    q.raise_percent = -30;
    r->EmitGridRecord(grid_record_kind::kCellEndRow, true, q);
    EXPECT_DOUBLE_EQ(r->page_y_mm(), y);
    // With no growth to force the shrink character, it follows the output's own cell_shrink
    // setting.
    EXPECT_EQ(stream_lines(*r).back().mid(36, 1), r->output().cell_shrink ? "1" : "0");

    r->GridEndRows(2, 50);
    // Still measured from the y read before the negative record, which moved nothing: two rows at
    // 50 % add one line height.
    EXPECT_NEAR(r->page_y_mm(), y + 2 * 0.5 * lh, 1e-9);
}

}  // namespace
}  // namespace zeter
