// Page geometry, character sizes, line accounting, columns and cells: the edge cases of
// the report's layout, on text and graphic output, with graphic requests recorded.

#include "report_fixture.h"

#include "core/memdata/mem_dataset.h"
#include "core/text/date_text.h"
#include "core/text/number_text.h"
#include "printing/report/picture_file.h"
#include "printing/report/report_text.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace zeter {
namespace {

// Checks the printable area on both outputs. The heights are what remains after the top and bottom
// margins and, on graphic output, after the first header and the reserved bottom as well, so
// changing any of these fields changes the page height without another Init.
TEST(ReportLayout, PageGeometryOfTextAndGraphicOutput) {
    test::ReportFixture f;
    auto text = f.text_report();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->lines_per_page(), 62);
    EXPECT_EQ(text->usable_lines(), 62);
    EXPECT_DOUBLE_EQ(text->page_height_mm(), 260.4);
    EXPECT_DOUBLE_EQ(text->page_width_mm(), 196);

    auto landscape = f.graphic_report(true);
    ASSERT_TRUE(landscape);
    EXPECT_DOUBLE_EQ(landscape->page_width_mm(), 276);           // 290 - 2 x 7
    EXPECT_DOUBLE_EQ(landscape->page_height_mm(), 210 - 32);     // 16 mm top and bottom
    landscape->output().header_height_first = 20;
    landscape->output().reserve_bottom = 5;
    landscape->SetMargins(10, 12);
    // SetMargins replaces the default 7 mm on each side: 290 - 10 - 12 = 268. The height loses the
    // two reserves set above: 210 - 32 - 5 - 20 = 153.
    EXPECT_DOUBLE_EQ(landscape->page_width_mm(), 268);
    EXPECT_DOUBLE_EQ(landscape->page_height_mm(), 210 - 32 - 5 - 20);

    auto portrait = f.graphic_report(false);
    ASSERT_TRUE(portrait);
    EXPECT_DOUBLE_EQ(portrait->page_width_mm(), 196);  // 210 - 2 x 7
}

// Each case gives one asked size and what each output makes of it. Text output moves to a size
// from a fixed set: 11 becomes 12, 13 becomes 17 and 25 is held at 20. Graphic output keeps 11, 13
// and 25 as asked. Both turn 0, 4 and 9 into 10, and both take 6.005 as 6.
TEST(ReportLayout, CharacterSizes) {
    test::ReportFixture f;
    auto text = f.text_report();
    auto graphic = f.graphic_report();
    ASSERT_TRUE(text && graphic);
    struct Case {
        double asked;
        double text_cpi;
        double graphic_cpi;
    };
    for (const Case& c : std::vector<Case>{{9, 10, 10},   {13, 17, 13}, {4, 10, 10},    {5, 5, 5},    {6.005, 6, 6},
                                           {8, 8, 8},     {12, 12, 12}, {12.05, 17, 12.05}, {17, 17, 17}, {25, 20, 25},
                                           {0, 10, 10},   {11, 12, 11}, {20, 20, 20}}) {
        text->SetCharsPerInch(0, c.asked);
        graphic->SetCharsPerInch(0, c.asked);
        EXPECT_DOUBLE_EQ(text->cpi(), c.text_cpi) << c.asked;
        EXPECT_DOUBLE_EQ(graphic->cpi(), c.graphic_cpi) << c.asked;
        // The line height follows the size really set, not the one asked for: asking for 9 sets
        // 10, and 25 / (10 / 2) gives 5 mm.
        EXPECT_DOUBLE_EQ(text->line_height_mm(), 25 / (c.text_cpi / 2)) << c.asked;
    }
    text->SetCharsPerInch(0, 10);
    // An inch counts as 25 mm here, not 25.4, so 10 characters per inch are 10 / 25 = 0.4 per mm.
    // The cell positions tested further down rest on the same figure.
    EXPECT_DOUBLE_EQ(text->CharsPerMm(), 0.4);
}

// CpiForWidth answers with a size at which the given number of characters fits the page width,
// taken from the sizes of that output. The same 100 characters therefore get 14 on graphic output
// and 17 on text output, where 14 is not among the sizes. FitWidth sets the size on the report
// itself and may choose one between the steps.
TEST(ReportLayout, SizeThatFitsAWidth) {
    test::ReportFixture f;
    auto text = f.text_report();
    auto graphic = f.graphic_report();
    auto wide = f.graphic_report(true);
    ASSERT_TRUE(text && graphic && wide);
    EXPECT_EQ(graphic->CpiForWidth(100, false), 14);
    EXPECT_EQ(text->CpiForWidth(100, false), 17);
    // At 10 characters per inch a line of 196 mm holds 196 x 10 / 25 = 78.4 characters, so 78
    // still fit and 79 need the next size.
    EXPECT_EQ(text->CpiForWidth(78, false), 10);
    EXPECT_EQ(text->CpiForWidth(79, false), 12);
    EXPECT_EQ(text->CpiForWidth(133, false), 20);
    // At 14 the portrait line holds 196 x 14 / 25 = 109.76 characters, one too few for 110. The
    // landscape line of 276 mm holds 132.48 at 12, which is why 118 stay at 12 and 140 go to 14.
    EXPECT_EQ(graphic->CpiForWidth(110, false), 17);
    EXPECT_EQ(wide->CpiForWidth(118, false), 12);
    EXPECT_EQ(wide->CpiForWidth(140, false), 14);
    EXPECT_EQ(wide->CpiForWidth(197, false), 20);
    // A graphic portrait report of 60 characters takes the smallest size, 12, not 10.
    graphic->FitWidth(60);
    EXPECT_DOUBLE_EQ(graphic->cpi(), 12);
    // 150 characters into 196 mm: exactly 25 x 150 / 196 characters per inch.
    graphic->FitWidth(150);
    EXPECT_NEAR(graphic->cpi(), 25.0 * 150 / 196, 1e-9);
    // One report is initialised twice, so the second Init has to replace the minimum the first one
    // left. The seventh argument decides it: 8 gives a minimum of 12, and 10 gives 10.
    PrintReport r;
    ASSERT_TRUE(r.Init(0, false, "x", {}, 1, 0, 8, false));
    EXPECT_EQ(r.min_cpi_graphic(), 12);
    ASSERT_TRUE(r.Init(0, false, "x", {}, 1, 0, 10, false));
    EXPECT_EQ(r.min_cpi_graphic(), 10);
}

// A listing set in small type draws every row alike, the first included: its enlargement
// follows the size the first page's headings set, not the size before them.
TEST(ReportLayout, TheFirstRowIsDrawnLikeTheRest) {
    test::ReportFixture f;
    auto r = f.graphic_report();
    ASSERT_TRUE(r);
    QString a, b;
    // Two columns of 60 are at least 120 characters, and 25 x 120 / 196 is about 15.3 characters
    // per inch, so the listing has to leave its starting size. The report does this while printing
    // the first record, which is when the first row could differ from the others.
    ASSERT_TRUE(r->AddTextColumn(1, "A", 60, &a, 0, nullptr, {}));
    ASSERT_TRUE(r->AddTextColumn(1, "B", 60, &b, 0, nullptr, {}));
    for (int i = 1; i <= 3; ++i) {
        a = QString("a%1").arg(i);
        b = "b";
        r->PrintRecord();
    }
    EXPECT_GT(r->cpi(), 15);
    std::vector<double> cpis, grows;
    // Headings arrive as cells too. The search is case sensitive, so it takes the values a1 to a3
    // and passes over the caption A.
    for (const GridRecord& g : f.sink->records(grid_record_kind::kCell))
        if (g.request.text.trimmed().startsWith(u'a')) {
            cpis.push_back(g.cpi);
            grows.push_back(g.request.grow_percent);
        }
    // All three rows must carry the same enlargement of 15 percent. The count of sizes is asserted
    // next because the lines after it index the vector.
    EXPECT_EQ(grows, std::vector<double>(3, 15));
    ASSERT_EQ(cpis.size(), 3u);
    EXPECT_EQ(cpis[0], cpis[2]);
    EXPECT_EQ(cpis[1], cpis[2]);
}

// A half goes to the even neighbour, so 10.5 goes down to 10 while 7.5 goes up to 8, and the sign
// makes no difference. NaN and infinity have no nearest whole number and give 0.
TEST(ReportLayout, RealsRoundHalfToEven) {
    EXPECT_EQ(round_even(10.5), 10);
    EXPECT_EQ(round_even(7.5), 8);
    EXPECT_EQ(round_even(-2.5), -2);
    EXPECT_EQ(round_even(std::nan("")), 0);
    EXPECT_EQ(round_even(INFINITY), 0);
}

// Three reports, each in its own block because the fixture's handed holds only the latest output.
// They cover a title of "#" alone, the same title with a subtitle, and the limit on additional
// title lines.
TEST(ReportLayout, TitlesAndTitleLines) {
    test::ReportFixture f;
    {
        // "#" as the title: no title and no page header.
        auto r = f.text_report("#");
        ASSERT_TRUE(r);
        r->PrintLeftLine("vsebina");
        r->Finish();
        // The whole output is compared, so any header line would show. The mark #$vp_0 opens the
        // page's first line and stands once more before the closing form feed.
        EXPECT_EQ(f.handed.text, "#$vp_0vsebina\r\n#$vp_0\f");
    }
    {
        auto r = f.text_report("#", "Podnaslov");
        ASSERT_TRUE(r);
        // The subtitle brings the page header back, page number included, while the "#" is still
        // not kept as a title.
        EXPECT_TRUE(r->fields().title.isEmpty());
        r->PrintLeftLine("vsebina");
        r->Finish();
        EXPECT_TRUE(f.handed.text.contains("Stran: 1"));
        EXPECT_TRUE(f.handed.text.contains("Podnaslov\r\n"));
    }
    {
        auto r = f.text_report("Naslov");
        ASSERT_TRUE(r);
        r->AddTitleLine("Prva vrstica");
        r->AddTitleLine(" . ");
        r->AddTitleLine(QString());  // missing: ignored
        // Two lines are already stored, since the null one was ignored, and the list stops at 30.
        // Of these 31 additions the first 28 get in, Vrstica 0 to Vrstica 27, and the last three
        // are dropped.
        for (int i = 0; i < 31; ++i) r->AddTitleLine(QString("Vrstica %1").arg(i));
        EXPECT_EQ(r->title_lines().size(), 30u);
        // The line " . " is stored with empty text and still takes one of the 30 places, although
        // it prints nothing.
        EXPECT_TRUE(r->title_lines()[1].st.isEmpty());
        r->PrintLeftLine("vsebina");
        r->Finish();
        const QString t = f.handed.text;
        EXPECT_TRUE(t.contains("#$vp_0Prva vrstica\r\nVrstica 0\r\n"));  // "." prints nothing
        EXPECT_TRUE(t.contains("Vrstica 27\r\n"));
        EXPECT_FALSE(t.contains("Vrstica 28"));
    }
}

// Builds one column for each way of formatting and summing, prints the same values twice and
// compares whole lines of the output. The levels passed in are not always those stored: integer
// columns shift theirs, because -1 and -10 ask for two different kinds of total.
TEST(ReportLayout, ColumnKindsFormatAndSum) {
    test::ReportFixture f;
    auto r = f.text_report();
    ASSERT_TRUE(r);
    int n = 7, count = 3;
    double small = 0.0004, nan = std::nan(""), inf = INFINITY;
    bool yes = true;
    QString code = "#x";
    ASSERT_TRUE(r->AddIntegerColumn(1, "Št", 6, &n, 0, nullptr, {}, {}, 0, "!4"));
    ASSERT_TRUE(r->AddNumberColumn(1, "Malo", 8, 2, &small, true, nullptr, {}));
    ASSERT_TRUE(r->AddNumberColumn(1, "NaN", 8, 2, &nan, true, nullptr, {}));
    ASSERT_TRUE(r->AddNumberColumn(1, "Inf", 8, 2, &inf, true, nullptr, {}));
    ASSERT_TRUE(r->AddBooleanColumn(1, "B", 1, &yes, 0, nullptr, {}));
    ASSERT_TRUE(r->AddBooleanColumn(1, "Bool", 2, &yes, -1, nullptr, {}));
    ASSERT_TRUE(r->AddIntegerColumn(1, "Vsota", 6, &count, -1, nullptr, {}));
    ASSERT_TRUE(r->AddIntegerColumn(1, "Število", 6, &count, -10, nullptr, {}));
    ASSERT_TRUE(r->AddTextColumn(1, "#Czadnji", 8, &code, 0, nullptr, {}));
    ASSERT_TRUE(r->AddNumberColumn(1, "Skupina", 8, 2, &small, false, nullptr, {}, 2));
    // Level 4 is refused and adds nothing, which is why ten columns are counted below and not
    // eleven.
    EXPECT_FALSE(r->AddTextColumn(1, "Nivo 4", 8, &code, 4, nullptr, {}));
    const auto& cols = r->columns();
    ASSERT_EQ(cols.size(), 10u);
    EXPECT_EQ(cols[6]->level, -2);  // integer level -1 sums values
    EXPECT_EQ(cols[7]->level, -1);  // below -9 counts records
    EXPECT_EQ(cols[5]->level, -1);
    EXPECT_EQ(cols[9]->level, 2);   // an unsummed number of level 2 groups
    EXPECT_EQ(r->deepest_level(), 2);
    // The prefix "#C" is taken off the caption and sets the alignment. The value "#x" of the same
    // column is printed as it stands, since only captions are read this way.
    EXPECT_EQ(cols[8]->caption, "zadnji");
    EXPECT_EQ(cols[8]->alignment, QChar('C'));
    EXPECT_EQ(cols[0]->alignment, QChar('R'));
    // The variables do not change between the two records, so the totals are easy to follow: the
    // value 3 sums to 3 + 3 = 6 in one integer column, while the other counts 2 records.
    r->PrintRecord();
    r->PrintRecord();
    r->EndListing();
    r->Finish();
    const QString t = f.handed.text;
    // 0007, 0,00 for 0.0004, NaN and infinity as 0, D and Da, the caption centred.
    EXPECT_TRUE(t.contains("  0007      0,00      0,00      0,00  D  Da       3       3     #x   \r\n")) << t.toStdString();
    // Totals: amounts 0, Booleans counted, integer values summed, records counted.
    EXPECT_TRUE(t.contains("            0,00      0,00      0,00     2        6       2          \r\n"))
        << t.toStdString();
    EXPECT_EQ(t.count("SKUPAJ "), 3);  // levels 2, 1 and the grand totals
}

// A column's amount and integer texts are those of the general amount writer aligned in
// the width, for every alignment, width and count of decimals: halves in both signs,
// values that round to zero, thousands points, too wide values, huge and tiny ones.
TEST(ReportLayout, AmountAndIntegerTextsFollowTheAmountWriter) {
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.5, -2.5, 0.125, -0.125, 0.005, -0.005, 0.0049, -0.0049,
                                  2.675, -2.675, 1.005, 999.995, -999.995, 1234.5, -1234567.895, 99999.99, 1e15,
                                  -1e15, 9e15, 1e20, 1e-7, -1e-7, 4.4e-16, 123456789012.345, std::nan(""), INFINITY,
                                  -INFINITY, 1e300};
    // A fixed seed repeats the same numbers with the same standard library, so a failing value can
    // be met again.
    std::mt19937_64 random(48);
    std::uniform_real_distribution<double> spread(-2e6, 2e6);
    for (int i = 0; i < 400; ++i) {
        const double v = spread(random);
        values.push_back(v);
        values.push_back(std::round(v) / 1000);       // exact thousandths: halves at two decimals
        values.push_back(std::round(v * 8) / 8 / 100);  // binary halves
    }
    double value = 0;
    int whole = 0;
    for (const QChar alignment : {u'R', u'L', u'C', u'd'})
        for (const int width : {0, 1, 4, 6, 9, 12, 16, 22})
            for (const int decimals : {-1, 0, 1, 2, 3, 4, 6, 10}) {
                // Both columns are bound to the addresses of value and whole. The inner loop
                // changes only these variables and formats again, so one pair of columns serves
                // every value at a given width, alignment and number of decimals.
                NumberColumn column(1, "Z", width, decimals, &value, nullptr, {}, {}, 0);
                IntegerColumn integers(1, "I", width, &whole, nullptr, {}, {}, 0);
                column.alignment = integers.alignment = alignment;
                for (const double v : values) {
                    value = v;
                    const QString expected =
                        column.AlignText(format_amount_decimals(width, decimals, report_amount(v, decimals)));
                    ASSERT_EQ(column.FormatValue(true, true).toStdString(), expected.toStdString())
                        << v << " width " << width << " decimals " << decimals << " " << char(alignment.unicode());
                    // Converting a double outside the range of int is undefined, so the product is
                    // clamped first: 1e300 becomes 2147483647. Clamping cannot help with NaN, so
                    // it is set to 0 beforehand, and so are the infinities.
                    whole = std::isfinite(v) ? static_cast<int>(std::clamp(v * 1000, -2147483648.0, 2147483647.0)) : 0;
                    ASSERT_EQ(integers.FormatValue(true, true).toStdString(),
                              integers.AlignText(QString::number(whole)).toStdString())
                        << whole << " width " << width;
                }
            }
}

// A date column's text is the general date writer's, aligned in the width: the first
// day, days around 1900 and leap days, the last milliseconds of a day, year 9999.
TEST(ReportLayout, DateTextsFollowTheDateWriter) {
    std::vector<QDateTime> values = {QDateTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)),
                                     QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0, 1)),
                                     QDateTime(QDate(1899, 12, 29), QTime(12, 0)),
                                     QDateTime(QDate(1900, 2, 28), QTime(23, 59, 59, 999)),
                                     QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59, 999)),
                                     QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)),
                                     QDateTime(QDate(1, 1, 1), QTime(0, 0))};
    // Steps of 37 days cover about 219 years from the end of 1899. The time grows with the date:
    // day 37 gets 36889 ms, or 00:00:36.889. The largest product stays under 80 million, so it
    // neither overflows an int nor reaches the length of a day.
    for (int d = 0; d < 80000; d += 37)
        values.push_back(QDateTime(QDate(1899, 12, 31).addDays(d), QTime::fromMSecsSinceStartOfDay(d * 997 % 86400000)));
    QDateTime value;
    for (const QChar alignment : {u'L', u'R', u'C'})
        for (const int width : {0, 4, 10, 13}) {
            DateColumn column(1, "D", width, &value, nullptr, {}, {}, 0);
            column.alignment = alignment;
            for (const QDateTime& v : values) {
                value = v;
                // An invalid date counts as 0, and whatever encodes to 0 or less is expected as
                // blank text, still aligned in the width. Widths 0 and 4 are narrower than the ten
                // characters of a date and so test values that do not fit.
                const double x = v.isValid() ? encode_date_time(v) : 0;
                const QString expected = column.AlignText(x > 0 ? format_date_time("dd.mm.yyyy", x) : QString());
                ASSERT_EQ(column.FormatValue(true, true).toStdString(), expected.toStdString())
                    << v.toString(Qt::ISODateWithMs).toStdString() << " width " << width;
            }
        }
}

// A column keeps reading its own field when the dataset is rebuilt with the fields in
// another order or number, the name in another case, or without the field.
TEST(ReportLayout, AColumnFollowsItsFieldWhenTheDatasetChanges) {
    memdata::MemDataset ds("D");
    // Replaces the fields and leaves the dataset open on its single record. An ASSERT that fails
    // in here ends only the lambda, not the test that called it.
    auto rebuild = [&ds](const std::vector<QString>& names, const QVariantList& values) {
        ds.clear_field_defs();
        for (const QString& n : names) ASSERT_TRUE(ds.add_field(n, db::FieldType::Double));
        ASSERT_TRUE(ds.open());
        ASSERT_TRUE(ds.append_record(values));
        ds.first();
    };
    // The column is bound while the dataset has no fields at all, and by a name in lower case, so
    // the field has to be looked up when it is read.
    NumberColumn column(1, "Z", 10, 2, nullptr, &ds, "znesek", {}, 0);
    rebuild({"ZNESEK", "CENA"}, {1.5, 2.5});
    ASSERT_TRUE(column.ReadField());
    EXPECT_EQ(column.number_value, 1.5);
    // The field moves from first to second place. A column that had remembered the old position
    // would read 3.5, the value of CENA, so the two values must differ.
    rebuild({"CENA", "ZNESEK"}, {3.5, 4.5});
    ASSERT_TRUE(column.ReadField());
    EXPECT_EQ(column.number_value, 4.5);
    rebuild({"KOL", "CENA", "Znesek"}, {5.5, 6.5, 7.5});
    ASSERT_TRUE(column.ReadField());
    EXPECT_EQ(column.number_value, 7.5);
    rebuild({"Znesek", "CENA"}, {8.5, 9.5});
    ASSERT_TRUE(column.ReadField());
    EXPECT_EQ(column.number_value, 8.5);
    rebuild({"CENA"}, {11.5});
    // With the field gone, reading has to fail and not fall back on the 11.5 now in first place.
    EXPECT_FALSE(column.ReadField());
}

TEST(ReportLayout, AColumnBoundToAMissingFieldIsNamed) {
    test::ReportFixture f;
    auto r = f.text_report();
    ASSERT_TRUE(r);
    memdata::MemDataset data("D");
    ASSERT_TRUE(data.add_field("NAZIV", db::FieldType::VarChar, 20));
    ASSERT_TRUE(data.open());
    // The refused column leaves one message naming the field and no entry among the columns.
    EXPECT_FALSE(r->AddTextColumn(1, "Ime", 10, nullptr, 0, &data, "IME"));
    ASSERT_EQ(f.ui->messages().size(), 1u);
    EXPECT_TRUE(f.ui->messages()[0].text.contains("IME"));
    EXPECT_TRUE(r->columns().empty());
    // NAZIV exists, so here it is the first argument, 25, that is refused; the same field is
    // accepted with 1.
    EXPECT_FALSE(r->AddTextColumn(25, "Vrstica", 10, nullptr, 0, &data, "NAZIV"));
    EXPECT_TRUE(r->AddTextColumn(1, "Naziv", 10, nullptr, 0, &data, "NAZIV"));
}

TEST(ReportLayout, RecordSeparatorsAndLineBreaksInValues) {
    test::ReportFixture f;
    auto r = f.text_report("#");
    ASSERT_TRUE(r);
    QString v = "a\r\nb";
    // CR and LF each become a blank: the value prints as "a  b", four characters, and is filled up
    // to the width of 6.
    ASSERT_TRUE(r->AddTextColumn(1, "Tekst", 6, &v, 0, nullptr, {}));
    r->fields().record_separator = 2;
    r->PrintRecord();
    r->PrintRecord();
    r->Finish();
    // Headings, no "-" line before the first record, one before the second.
    EXPECT_EQ(f.handed.text, "#$vp_0Tekst \r\n------\r\na  b  \r\n------\r\na  b  \r\n#$vp_0\f");
}

// A grid preview without records shows a message and never reaches the back-end. Each report lives
// in its own block, so the counts are read after it has been destroyed as well as finished.
TEST(ReportLayout, DiscardedAndEmptyGridPreviews) {
    test::ReportFixture f;
    {
        PrintReport r;
        ASSERT_TRUE(r.Init(-100, false, "Prazno", {}, 1, 0, 12, false));
        EXPECT_TRUE(r.GridPreview());
        // Both EndListing and Finish run on this empty report, yet the message may appear only
        // once. The next report leaves EndListing out, and then Finish has to show it.
        r.EndListing();
        r.Finish();
    }
    EXPECT_EQ(f.boxes_with("Ni podatkov za izpis!"), 1);
    EXPECT_EQ(f.handed.calls, 0);
    {
        PrintReport r;
        ASSERT_TRUE(r.Init(100, false, "Prazno", {}, 1, 0, 12, true));
        EXPECT_TRUE(r.GridPreview());
        r.Finish();  // no EndListing: Finish says it
    }
    EXPECT_EQ(f.boxes_with("Ni podatkov za izpis!"), 2);
    {
        PrintReport r;
        ASSERT_TRUE(r.Init(-100, false, "Opusceno", {}, 1, 0, 12, false));
        // A discarded report is empty too but says nothing, so the count of messages stays at 2.
        r.Discard();
        r.EndListing();
        r.Finish();
    }
    EXPECT_EQ(f.boxes_with("Ni podatkov za izpis!"), 2);
    EXPECT_EQ(f.handed.calls, 0);
    {
        // A discarded text report produces no output either.
        auto r = f.text_report();
        r->PrintLeftLine("x");
        r->Discard();
        r->EndListing();
        r->Finish();
    }
    EXPECT_EQ(f.handed.calls, 0);
}

TEST(ReportLayout, OutputCodesAndDefaultsOfTheOutputPart) {
    test::ReportFixture f;
    struct Case {
        int code;
        bool grid_option;
        int copies;
        bool grid;
    };
    // In these cases the hundreds of the code give the copies, 305 making three, and 0 still makes
    // one. A grid preview comes from the negative code alone or from 100 together with the option;
    // 100 without it stays an ordinary preview.
    for (const Case& c : std::vector<Case>{{305, false, 3, false},
                                           {-100, false, 1, true},
                                           {100, true, 1, true},
                                           {100, false, 1, false},
                                           {0, false, 1, false}}) {
        PrintReport r;
        ASSERT_TRUE(r.Init(c.code, false, {}, {}, 1, 0, 12, c.grid_option));
        EXPECT_EQ(r.output().copies, c.copies) << c.code;
        EXPECT_EQ(r.output().grid_preview, c.grid) << c.code;
        EXPECT_EQ(r.output().target, 0) << c.code;  // no printer slots: the screen
        EXPECT_EQ(r.output().title, "Izpis na ekran/tiskalnik");
        EXPECT_EQ(r.output().preview_caption, c.grid ? "Pregled izpisa v grid" : "Pregled izpisa na zaslon");
        EXPECT_EQ(r.group_columns_to_grid(), c.grid);
        EXPECT_EQ(r.fields().totals_label, "SKUPAJ ");
        EXPECT_EQ(r.output().sign_certificate, -1);
    }
}

// ---- cells and graphic requests ---------------------------------------------------------

TEST(ReportCells, CellsByCharactersAndMillimetres) {
    test::ReportFixture f;
    auto r = f.graphic_report();
    ASSERT_TRUE(r);
    // At this size one character takes 1 / 0.4 = 2.5 mm, the figure behind every position in this
    // test.
    r->SetCharsPerInch(0, 10);
    r->AddLeftCell("prva", 0, -5);
    r->AddLeftCell("druga", 0, -30);
    ASSERT_EQ(r->cell_count(), 2);
    // The cells are numbered from 1. A negative start is a character column, also counted from 1:
    // column 5 begins after four characters, 4 x 2.5 = 10 mm, and column 30 after 29, at 72.5 mm.
    EXPECT_DOUBLE_EQ(r->cells()[1].zac_mm, 10);
    EXPECT_DOUBLE_EQ(r->cells()[2].zac_mm, 72.5);
    // Drops what the setup recorded, so that only the records of this flush are examined.
    f.sink->entries.clear();
    r->FlushCells();
    // Size changes are empty cells without width; the line's cells follow.
    std::vector<GridRecord> cells;
    for (const GridRecord& c : f.sink->records(grid_record_kind::kCell))
        if (c.request.width > 0) cells.push_back(c);
    ASSERT_GE(cells.size(), 4u);
    EXPECT_TRUE(cells[0].request.text.isEmpty());  // the filler from 0 to 10 mm
    EXPECT_DOUBLE_EQ(cells[0].request.x, 0);
    EXPECT_DOUBLE_EQ(cells[0].request.width, 10);
    EXPECT_EQ(cells[1].request.text, "prva");
    EXPECT_DOUBLE_EQ(cells[1].request.x, 10);
    EXPECT_DOUBLE_EQ(cells[1].request.width, 10);  // 4 characters at 0.4 per mm
    EXPECT_DOUBLE_EQ(cells[2].request.x, 20);     // the gap up to the next cell
    EXPECT_DOUBLE_EQ(cells[2].request.width, 52.5);
    EXPECT_EQ(cells[3].request.text, "druga");
    EXPECT_DOUBLE_EQ(cells[3].request.x, 72.5);
    EXPECT_DOUBLE_EQ(cells[3].request.x + cells[3].request.width, 196);  // the last stretches to the page's end
    EXPECT_EQ(f.sink->entries.back().what, "row_end");

    r->AddRightCell("0123456789", 0, 180);
    // FlushCells starts the numbering again, so this is cell 1 of a new line. Ten characters take
    // 25 mm, and a right cell ends at its position: 180 - 25 = 155.
    EXPECT_DOUBLE_EQ(r->cells()[1].zac_mm, 155);
    EXPECT_DOUBLE_EQ(r->cells()[1].len_mm, 25);
    r->FlushCells();
    r->AddLeftCell("do 40", 0, 0, 40);
    r->AddLeftCell("sledi", 0, 0);
    // A cell placed at 0 after another one starts where that one ends, here at 40 mm, and not at
    // the left edge.
    EXPECT_DOUBLE_EQ(r->cells()[2].zac_mm, 40);
    r->FlushCells();
    // Negative positions and widths are characters; a start before the edge becomes 0.
    r->AddRightCell("dolgo besedilo", 0, -2);
    // Fourteen characters need 35 mm, far more than there is to the left of column 2.
    EXPECT_DOUBLE_EQ(r->cells()[1].zac_mm, 0);
    r->FlushCells();
}

// Checks on text output that each kind of cell lands in its character columns. L starts in column
// 1, D ends in column 10, C stands in column 13 and the rule fills columns 16 to 21. The five rule
// characters around T cannot be halved, so two go before it and three after.
TEST(ReportCells, TextCellsRulesAndWidths) {
    test::ReportFixture f;
    auto r = f.text_report("#");
    ASSERT_TRUE(r);
    r->PrintRule(u'-', QString(), 0, -112);
    r->AddLeftCell("L", 0, -1, -5);
    r->AddRightCell("D", 0, -10, -5);
    r->AddCell(u'c', "C", -13.5, -5, 0, 0, {}, 0, QChar(), u'C', 0);
    r->AddRuleCell(u'=', "T", -16, -6, u'C');
    r->NewLine();
    r->Finish();
    EXPECT_EQ(f.handed.text, "#$vp_0" + QString(112, '-') + "\r\nL        D  C  ==T===\r\n#$vp_0\f");
}

TEST(ReportCells, ARuleOnGraphicOutputSitsBetweenLines) {
    test::ReportFixture f;
    auto r = f.graphic_report();
    ASSERT_TRUE(r);
    r->PrintLeftLine("x");
    // The text line before the rule has records of its own; clearing them leaves the rule's two
    // moves as the only ones.
    f.sink->entries.clear();
    r->PrintRule(u'-', QString(), 0, -112);
    const auto moves = f.sink->records(grid_record_kind::kMove);
    ASSERT_EQ(moves.size(), 2u);
    // The moves are fractions of the current line height, about 0.38 and 0.14 of it, so they scale
    // with the character size.
    EXPECT_NEAR(moves[0].request.y, -r->line_height_mm() / 2.6, 1e-9);
    EXPECT_NEAR(moves[1].request.y, -r->line_height_mm() / 7, 1e-9);
    const auto rules = f.sink->records(grid_record_kind::kCell);
    ASSERT_FALSE(rules.empty());
    EXPECT_EQ(rules.back().request.line_char, QChar('-'));
}

TEST(ReportCells, AWrappedFramedTextIsFramedAsOneBlock) {
    test::ReportFixture f;
    auto r = f.graphic_report();
    ASSERT_TRUE(r);
    r->PrintLeftLine("x");
    f.sink->entries.clear();
    // The frame "ALL" is shared out over the lines: L and D go to each of them, Z only to the
    // first and S only to the last. The last line therefore has to be known after the blank ones
    // at the end are dropped.
    r->PrintWrappedText("ena\r\ndve\r\ntri\r\n\r\n", u'L', 10, 0, 190, 0, 0, "ALL");
    const auto cells = f.sink->records(grid_record_kind::kCell);
    QStringList texts, frames;
    for (const GridRecord& c : cells)
        if (!c.request.text.isEmpty()) {
            texts << c.request.text;
            frames << c.request.frame;
        }
    EXPECT_EQ(texts, QStringList({"ena", "dve", "tri"}));  // trailing blank lines are not printed
    EXPECT_EQ(frames, QStringList({"LDZ", "LD", "LDS"}));
    // A long text wraps at the width's pixels; every word arrives once.
    f.sink->entries.clear();
    const QString words = "beseda druga tretja cetrta peta sesta sedma osma deveta deseta";
    r->PrintWrappedText(words, u'L', 0, 0, 30, 0, 0, {});
    QStringList lines;
    for (const GridRecord& c : f.sink->records(grid_record_kind::kCell))
        if (!c.request.text.isEmpty()) lines << c.request.text;
    EXPECT_GT(lines.size(), 1);
    // Joining the lines with single blanks must give back the text, which shows that no word was
    // lost, repeated or split and that no blank is left at a line's end.
    EXPECT_EQ(lines.join(' '), words);
    // Text only mode: LF alone is a line break too.
    auto t = f.text_report("#");
    t->PrintWrappedText("a\nb", u'L', -1, 0, -20);
    t->Finish();
    // x of 1 character: one blank, then the block 20 characters wide.
    EXPECT_EQ(f.handed.text, "#$vp_0 " + QString("a").leftJustified(20) + "\r\n " + QString("b").leftJustified(20) +
                                 "\r\n#$vp_0\f");
}

TEST(ReportCells, MemoAndRtfRecordsOnGraphicOutputOnly) {
    test::ReportFixture f;
    auto r = f.graphic_report();
    ASSERT_TRUE(r);
    r->PrintMemoText("prva\r\n\r\ntretja", u'L', 0, 20, 185);
    const auto memos = f.sink->records(grid_record_kind::kMemo);
    // Each line of the memo is a record, the blank one in the middle included. Only the first
    // carries the distance of 20 mm; if the later ones did too, it would be added again before
    // each line.
    ASSERT_EQ(memos.size(), 3u);
    EXPECT_EQ(memos[1].request.text, "");
    EXPECT_DOUBLE_EQ(memos[0].request.y, 20);
    EXPECT_DOUBLE_EQ(memos[2].request.y, 0);
    r->PrintMemoText("{\\rtf1 besedilo}", u'L', 0, 0, 185);
    const auto rtf = f.sink->records(grid_record_kind::kRtf);
    ASSERT_EQ(rtf.size(), 1u);
    // For RTF the record holds the name of a file and not the text. The name is copied here
    // because the file is checked again after the report is gone.
    const QString file = rtf[0].request.text;
    EXPECT_TRUE(QFile::exists(file));
    r->PrintRtfFile("/nonexistent/file.rtf", u'L', 0, 0, 100);
    // A file that does not exist adds no record, so the count is still that of the memo above.
    EXPECT_EQ(f.sink->records(grid_record_kind::kRtf).size(), 1u);
    r->Finish();
    r.reset();
    EXPECT_FALSE(QFile::exists(file));  // the RTF file went with the report

    auto t = f.text_report();
    f.sink->entries.clear();
    t->PrintMemoText("x", u'L', 0, 0, 10);
    EXPECT_TRUE(f.sink->entries.empty());
}

TEST(ReportCells, GridRecordsSettleUnitsFramesAndSizes) {
    test::ReportFixture f;
    auto r = f.graphic_report();
    ASSERT_TRUE(r);
    r->SetCharsPerInch(0, 10);
    GridRecordRequest q;
    q.frame = "lr";
    q.x = 4;
    q.width = 10;
    q.grow_percent = 5;
    // The second argument says that x and width are in characters: 4 / 0.4 = 10 mm and 10 / 0.4 =
    // 25 mm. Here x is a distance, so 4 gives 10 mm, unlike the negative cell columns, which count
    // from 1.
    r->EmitGridRecord(0, true, q);
    const GridRecord rec = f.sink->records().back();
    EXPECT_EQ(rec.request.frame, "LD");
    EXPECT_DOUBLE_EQ(rec.request.x, 10);
    EXPECT_DOUBLE_EQ(rec.request.width, 25);
    EXPECT_TRUE(rec.shrink);
    // Enlarging by 5 percent means fewer characters per inch: 10 / 1.05 is about 9.52.
    EXPECT_NEAR(rec.cpi, 10 / 1.05, 1e-9);
    f.sink->entries.clear();
    r->SetFramedTable(true);
    r->SetFramedTable(true);
    // Setting the state it already has must not send a second record.
    EXPECT_EQ(f.sink->records(grid_record_kind::kFramedTable).size(), 1u);
    f.sink->entries.clear();
    r->GridEndRows(0);
    // Asking for 0 rows still ends one; the call with 3 then adds three more, which makes 4.
    EXPECT_EQ(f.sink->entries.size(), 1u);
    r->GridEndRows(3);
    EXPECT_EQ(f.sink->entries.size(), 4u);
}

// Loads the same 4 x 3 picture from two formats, then tries a damaged file and a missing one. Both
// of these must answer false.
TEST(ReportCells, PicturesLoadByTheirKind) {
    QTemporaryDir dir;
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.path() + "/slika.bmp", "BMP"));
    ASSERT_TRUE(img.save(dir.path() + "/slika.png", "PNG"));
    QImage out;
    EXPECT_TRUE(load_picture_as_bitmap(out, dir.path() + "/slika.bmp"));
    EXPECT_EQ(out.size(), QSize(4, 3));
    EXPECT_TRUE(load_picture_as_bitmap(out, dir.path() + "/slika.png"));
    QFile junk(dir.path() + "/pokvarjena.gif");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The file begins with a GIF signature but has no picture after it, so a check of the name or
    // the first bytes alone would accept it. Closing it writes the bytes out before it is loaded.
    junk.write("GIF89a nothing");
    junk.close();
    EXPECT_FALSE(load_picture_as_bitmap(out, junk.fileName()));
    EXPECT_FALSE(load_picture_as_bitmap(out, dir.path() + "/ni.bmp"));
}

}  // namespace
}  // namespace zeter
