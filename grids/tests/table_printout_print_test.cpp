// Printing a table printout: stored columns against the dataset (missing and forbidden
// fields skipped), amounts read with "." or ",", range conditions as bound values run by
// the in-memory SQL (quotes and "%" typed, the always-applied empty text), remembered
// values, ordering and levels, range headings, and the listing through a recording report.
#include "core/memdata/mem_dataset.h"
#include "core/sql/open_qx_params.h"
#include "forms/interfaces/report_object.h"
#include "grids/printouts/table_printout_print.h"
#include "testsupport/recording_ui.h"

#include <gtest/gtest.h>

namespace zeter::grids {
namespace {

using db::FieldType;

// Builds a new dataset per call, so a filter or cursor set by one test doesn't carry over to the
// next. The name PRODAJA is also the table name in the SQL of codes_where. The rows are chosen for
// edge cases: a quote and a percent sign in names, dates out of code order, and one time of day
// other than midnight per March row.
std::unique_ptr<memdata::MemDataset> sales() {
    auto d = std::make_unique<memdata::MemDataset>(QStringLiteral("PRODAJA"));
    d->add_field("SIFRA", FieldType::Integer);
    d->add_field("NAZIV", FieldType::VarChar, 30);
    d->add_field("ZNESEK", FieldType::Double);
    d->add_field("DATUM", FieldType::Timestamp);
    d->add_field("REGIJA", FieldType::VarChar, 10);
    d->add_field("MESTO", FieldType::VarChar, 10);
    d->open();
    d->append_record({1, "O'Brien", 10.5, QDateTime(QDate(2026, 3, 1), QTime(8, 30)), "SEVER", "KRANJ"});
    d->append_record({2, "100% sok", 1234.5, QDateTime(QDate(2026, 3, 2), QTime(9, 0)), "JUG", "KOPER"});
    // Row 3 has an empty name and a null date, and row 4 a name of one blank. The empty-text
    // condition has to find both rows, the empty-date condition row 3 alone.
    EXPECT_TRUE(d->append_record({3, "", 2.0, QVariant(), "SEVER", "BLED"}));
    d->append_record({4, " ", 3.0, QDateTime(QDate(2026, 4, 1), QTime(0, 0)), "JUG", "PIRAN"});
    d->append_record({5, "Ana", 4.0, QDateTime(QDate(2026, 2, 1), QTime(0, 0)), "SEVER", "KRANJ"});
    return d;
}

// The trailing arguments default to 0, which means no range, no subtotal level and no ordering, so
// a test spells out just the settings it is about.
PrintoutColumn column(int zs, const QString& field, int range = 0, int level = 0, int order = 0) {
    PrintoutColumn c;
    c.zs = zs;
    c.ime_polja = field;
    // The caption is the field name with its first letter kept and the rest lowered: "NAZIV"
    // becomes "Naziv". The expected headings and column lines below rely on this.
    c.opis_stolpca = field.left(1) + field.mid(1).toLower();
    c.izbira_obmocja = range;
    c.vmesna_vsota = level;
    c.urejenost = order;
    c.sirina = 10;
    return c;
}

// Runs the built conditions through the in-memory SQL instead of comparing SQL text, so the tests
// check which rows are found. The result is the SIFRA of each row in the order the query returns
// them.
QList<int> codes_where(memdata::MemDataset& data, const std::vector<TablePrintoutRange>& ranges,
                       const QString& ordering = {}) {
    // The where text brings its own WHERE keyword and is empty when no range applies, so it can be
    // appended straight after the table name. The typed values travel separately in params.
    const RangeConditions w = build_range_conditions(ranges);
    std::unique_ptr<memdata::MemDataset> result;
    // A query that cannot run fails here, so a test that expects an empty list can't pass merely
    // because the SQL was wrong. The null check on the result then keeps the loop from crashing.
    EXPECT_TRUE(odpri_qx_params("SELECT \"SIFRA\" FROM PRODAJA " + w.where + ordering, result, {&data}, {}, w.params));
    QList<int> out;
    if (result)
        for (result->first(); !result->eof(); result->next())
            out << static_cast<int>(result->field(0).as_integer());
    return out;
}

TEST(TablePrintoutPrint, AmountsReadWithPointOrComma) {
    // When both separators occur, the last one is the decimal mark: "1.234,5" and "1,234.5" both
    // give 1234.5. A single one is decimal too. Text that is not wholly a number, such as "1,2x",
    // gives no value instead of its leading part.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1.234,5", 1234.5}, {"1,234.5", 1234.5}, {"1,5", 1.5}, {"1.5", 1.5}, {"1234.5000", 1234.5},
        {"-2,25", -2.25},    {"abc", std::nullopt}, {"", std::nullopt}, {"1,2x", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(read_amount(text), value) << text;
}

TEST(TablePrintoutPrint, CollectingSkipsMissingAndForbiddenFieldsAndReadsDefaults) {
    auto data = sales();
    // Six stored columns, of which two must drop out: NIMA is not in the dataset and MESTO is
    // banned below. "naziv" is stored in lower case on purpose and has to match the dataset's
    // NAZIV.
    std::vector<PrintoutColumn> stored{column(1, "naziv", 1), column(2, "NIMA"), column(3, "ZNESEK", 2),
                                       column(4, "DATUM", 1), column(5, "NAZIV"), column(6, "MESTO", 3)};
    stored[0].privzeto_od = "A";
    stored[2].privzeto_od = "1.234,5";
    stored[3].privzeto_od = "01.03.2026";
    // Text that is no date must read as "not entered" (0) and must not stop the collecting.
    stored[3].privzeto_do = "nič";
    const CollectedColumns c = collect_printout_columns(stored, *data, FieldBan{QStringLiteral("MESTO"), false});
    // Left are naziv, ZNESEK, DATUM and the second NAZIV. Both NAZIV columns stay, but the field
    // list names the field once, so the SELECT doesn't fetch it twice.
    ASSERT_EQ(c.columns.size(), 4u);
    EXPECT_EQ(c.columns[0].ime_polja, "NAZIV");
    EXPECT_EQ(c.field_list, "\"NAZIV\", \"ZNESEK\", \"DATUM\"");
    // Ranges come from kept columns with a nonzero izbira_obmocja. Column 5 has none, and the
    // range of column 6 goes away together with its banned field.
    ASSERT_EQ(c.ranges.size(), 3u);
    // vrsta follows the field type: 1 for text, 2 for integers, 3 for amounts and 4 for dates. It
    // decides which pair of members, such as str1 and str2 or cur1 and cur2, holds the bounds.
    EXPECT_EQ(c.ranges[0].vrsta, 1);
    EXPECT_EQ(c.ranges[0].str1, "A");
    EXPECT_EQ(c.ranges[1].vrsta, 3);
    // Amounts are kept as whole numbers with four implied decimals: "1.234,5" reads as 1234.5,
    // times 10000 is 12345000.
    EXPECT_EQ(c.ranges[1].cur1, 12345000);
    EXPECT_EQ(c.ranges[2].vrsta, 4);
    EXPECT_EQ(decode_date(c.ranges[2].dat1), QDate(2026, 3, 1));
    EXPECT_EQ(c.ranges[2].dat2, 0);
    // With no usable column the list turns into a star, since an empty list would make the SELECT
    // invalid.
    EXPECT_EQ(collect_printout_columns({column(1, "NIMA")}, *data, {}).field_list, " * ");
}

TEST(TablePrintoutPrint, RangeConditionsBindTheTypedValues) {
    auto data = sales();
    // tip picks the form of the condition: 1 is from-to, 2 is one value that is skipped when not
    // entered, and 3 is one value that is applied even when empty.
    auto text = [](int tip, const QString& a, const QString& b = {}) {
        TablePrintoutRange r;
        r.tip = tip;
        r.vrsta = 1;
        r.polje = "NAZIV";
        r.str1 = a;
        r.str2 = b;
        return r;
    };
    EXPECT_EQ(codes_where(*data, {text(2, "O'Brien")}), QList<int>({1}));
    EXPECT_EQ(codes_where(*data, {text(2, "100% sok")}), QList<int>({2}));
    // Typed text that looks like SQL is compared as a plain name. No row has that name, so nothing
    // is found; had it become part of the statement, the result would differ.
    EXPECT_EQ(codes_where(*data, {text(2, "' OR 1=1 --")}), QList<int>());
    // From only: ">=" alone.
    const RangeConditions from_only = build_range_conditions({text(1, "B")});
    EXPECT_EQ(from_only.where, "WHERE \"NAZIV\" >= ?");
    EXPECT_EQ(codes_where(*data, {text(1, "B")}), QList<int>({1}));
    // Text compares by character: "Ana" lies between "A" and "B", while "O'Brien" is past "B", and
    // the blank, empty and "100% sok" names come before "A".
    EXPECT_EQ(codes_where(*data, {text(1, "A", "B")}), QList<int>({5}));
    // One value, not entered: no condition; always applied: empty or blank.
    EXPECT_TRUE(build_range_conditions({text(2, "")}).where.isEmpty());
    // The always-applied empty text treats an empty name (row 3) and a blank one (row 4) alike.
    EXPECT_EQ(codes_where(*data, {text(3, "")}), QList<int>({3, 4}));

    TablePrintoutRange amount;
    amount.tip = 1;
    amount.vrsta = 3;
    amount.polje = "ZNESEK";
    amount.cur1 = 30000;   // 3
    amount.cur2 = 105000;  // 10.5
    // Both ends belong to the range: 3.0 in row 4 and 10.5 in row 1 are found along with 4.0 in
    // row 5, while 2.0 and 1234.5 fall outside.
    EXPECT_EQ(codes_where(*data, {amount}), QList<int>({1, 4, 5}));
    TablePrintoutRange date;
    date.tip = 1;
    date.vrsta = 4;
    date.polje = "DATUM";
    date.dat1 = encode_date(QDate(2026, 3, 1));
    // The bound is the start of the day, so row 1 at 08:30 on 1 March is in. Row 5 is from
    // February, and the null date of row 3 fails the comparison.
    EXPECT_EQ(codes_where(*data, {date}), QList<int>({1, 2, 4}));
    // An always-applied date that was not entered (0) looks for rows without a date, which is row
    // 3.
    date.tip = 3;
    date.dat1 = 0;
    EXPECT_EQ(codes_where(*data, {date}), QList<int>({3}));
    // vrsta 0 is a field type without a range, so even the always-applied form builds no
    // condition.
    TablePrintoutRange none;
    none.tip = 3;
    none.vrsta = 0;
    none.polje = "X";
    EXPECT_TRUE(build_range_conditions({none}).where.isEmpty());
    // An always-applied integer left at zero is compared as zero. No code is 0, so the list is
    // empty; if the condition had been dropped, the five codes would come back.
    TablePrintoutRange zero;
    zero.tip = 3;
    zero.vrsta = 2;
    zero.polje = "SIFRA";
    EXPECT_EQ(codes_where(*data, {zero}), QList<int>());
}

TEST(TablePrintoutPrint, RememberedValuesHeadingsOrderingAndLevels) {
    // Four ranges cover the cases: a from-to text with just its start, a single amount, a from-to
    // date with just its end, and a single integer that was not entered.
    TablePrintoutRange t;
    t.tip = 1;
    t.vrsta = 1;
    t.opis = "Naziv";
    t.str1 = "A";
    t.zs = 2;
    TablePrintoutRange a;
    a.tip = 2;
    a.vrsta = 3;
    a.opis = "Znesek";
    a.cur1 = 12345000;
    a.zs = 3;
    TablePrintoutRange d;
    d.tip = 1;
    d.vrsta = 4;
    d.opis = "Datum";
    d.dat2 = encode_date(QDate(2026, 3, 5));
    d.zs = 4;
    TablePrintoutRange empty;
    empty.tip = 2;
    empty.vrsta = 2;
    empty.opis = "Šifra";
    empty.zs = 5;
    const std::vector<TablePrintoutRange> ranges{t, a, d, empty};
    // The range without a value gets no heading. A from-to heading keeps both labels even when one
    // end is open, so the reader sees which end was given.
    EXPECT_EQ(add_range_headings(ranges),
              QStringList({"Naziv od: A  do: ", "Znesek: 1.234,50", "Datum od:   do: 05.03.2026"}));
    // Each kept value carries the zs of its column, which is how it finds its way back to the
    // stored row. The empty range with zs 5 is left out, giving three.
    const std::vector<RangeDefault> kept = range_defaults_of(ranges);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].zs, 2);
    EXPECT_EQ(kept[0].od, "A");
    EXPECT_EQ(kept[0].do_, "");
    // The amount is remembered with a point and four decimals, a form that read_amount turns back
    // into 1234.5, so a remembered value survives being stored and proposed again.
    EXPECT_EQ(kept[1].od, "1234.5000");
    EXPECT_EQ(kept[2].od, "");
    EXPECT_EQ(kept[2].do_, "05.03.2026");

    const std::vector<PrintoutColumn> cols{column(1, "NAZIV", 0, 0, 1), column(2, "REGIJA", 0, 1),
                                           column(3, "MESTO", 0, 2),    column(4, "ZNESEK", 0, 0, 2),
                                           column(5, "DATUM", 0, 1)};
    const auto groups = printout_groups(cols);
    // Index 0 stands for subtotal level 1. REGIJA and DATUM share that level, so the order text
    // joins both fields in column order, while polje holds the later one, DATUM.
    EXPECT_TRUE(groups[0].razlic);
    EXPECT_EQ(groups[0].polje, "DATUM");
    EXPECT_EQ(groups[0].order, "\"REGIJA\", \"DATUM\"");
    EXPECT_TRUE(groups[1].razlic);
    EXPECT_FALSE(groups[2].razlic);
    // The two kinds of ordering sit on either side of the levels: ZNESEK with order 2 comes before
    // the group fields and NAZIV with order 1 after them. Levels follow in rising order between
    // the two.
    EXPECT_EQ(printout_ordering(cols, groups), " ORDER BY \"ZNESEK\", \"REGIJA\", \"DATUM\", \"MESTO\", \"NAZIV\"");
    EXPECT_EQ(printout_ordering({column(1, "NAZIV")}, printout_groups({column(1, "NAZIV")})), "");
}

// Keeps what the printout asks of the report.
class RecordingReport : public PForm {
public:
    // Every argument goes into the log, so a change in what the listing passes, such as the 12 for
    // min_cpi, shows up in the comparison.
    bool Init(int output, bool landscape, const QString& title, const QString& subtitle, int lines_per_record,
              int lines_per_page, int min_cpi, bool grid_option) override {
        log << QStringLiteral("init %1 %2 %3|%4 %5 %6 %7 %8")
                   .arg(output)
                   .arg(int(landscape))
                   .arg(title, subtitle)
                   .arg(lines_per_record)
                   .arg(lines_per_page)
                   .arg(min_cpi)
                   .arg(int(grid_option));
        return true;
    }
    bool Init(int, int, const QString&, const QString&, bool) override { return true; }
    void AddTitleLine(const QString& text, int size, int) override { log << QStringLiteral("title %1 %2").arg(size).arg(text); }
    // The column methods drop the variable pointer and pass the dataset and field to add, so a
    // column bound to a variable would not be told apart in the log.
    bool AddTextColumn(int line, const QString& caption, int width, const QString*, int level, db::Dataset* ds,
                       const QString& field, const QString&, int, const QString&) override {
        return add("text", line, caption, width, level, ds, field, {});
    }
    bool AddIntegerColumnSimple(int line, const QString& caption, int width, const int*, int level, db::Dataset* ds,
                                const QString& field, const QString&, int) override {
        return add("integer", line, caption, width, level, ds, field, {});
    }
    bool AddDateColumn(int line, const QString& caption, int width, const QDateTime*, int level, db::Dataset* ds,
                       const QString& field, const QString&, int, const QString& format) override {
        return add("date", line, caption, width, level, ds, field, format);
    }
    // The extra text holds the decimals and the sum mark: 3 decimals with a sum is logged as "3
    // sum".
    bool AddNumberColumn(int line, const QString& caption, int width, int decimals, const double*, bool summed,
                         db::Dataset* ds, const QString& field, int level, const QString&, int, bool) override {
        return add("number", line, caption, width, level, ds, field,
                   QStringLiteral("%1%2").arg(decimals).arg(summed ? " sum" : ""));
    }
    void PrintGroupHeader1(const QString& t, int, double, const QString&, double, int, int, int, bool) override {
        log << "g1 " + t;
    }
    void PrintGroupHeader2(const QString& a, const QString& b, double, int, double, int) override {
        log << "g2 " + a + " / " + b;
    }
    void PrintGroupHeader3(const QString& a, const QString& b, const QString& c, double, int, double, int, double,
                           int) override {
        log << "g3 " + a + " / " + b + " / " + c;
    }
    // Reads the cells from the dataset when the record is printed, as a real report does. The log
    // therefore shows which row the dataset stood on at that moment.
    void PrintRecord(int, int, double, double) override {
        QStringList cells;
        for (const auto& [ds, field] : fields_)
            cells << ds->field(field).as_string();
        log << "rec " + cells.join(u',');
    }
    void SetGridPreview(bool on) override { log << QStringLiteral("preview %1").arg(int(on)); }
    void SetGridDateTimes(bool on) override { log << QStringLiteral("datetimes %1").arg(int(on)); }
    void PrintLeftLine(const QString& text) override { log << text; }
    void EndListing() override { log << "end"; }
    bool Finish() override { log << "finish"; return true; }
    QStringList log;

private:
    // Remembers the fields in the order they are declared, which is the order of the cells in
    // PrintRecord. The line is trimmed because an empty extra would leave a blank at its end.
    bool add(const char* kind, int line, const QString& caption, int width, int level, db::Dataset* ds,
             const QString& field, const QString& extra) {
        log << QStringLiteral("%1 %2 %3 %4 L%5 %6").arg(kind).arg(line).arg(caption).arg(width).arg(level).arg(extra).trimmed();
        fields_.push_back({ds, field});
        return true;
    }
    // The dataset pointers are not owned, so the dataset must outlive the report.
    std::vector<std::pair<db::Dataset*, QString>> fields_;
};

TEST(TablePrintoutPrint, ListingDeclaresColumnsByClassAndGroupsByTheDeepestLevel) {
    test::RecordingUiGuard ui;
    auto data = sales();
    PrintoutRun run;
    run.header.naziv = "Prodaja";
    run.output = 100;
    run.grid_preview = true;
    // The text is split at the line break into two title lines, which come before the range
    // headings.
    run.tekst1 = "Prva\nDruga";
    // Columns 1 to 3 carry the three levels. Column 8 exists just for its range and column 9 just
    // for its ordering, so neither is declared to the report: each record has seven cells, not
    // nine.
    std::vector<PrintoutColumn> cols{column(1, "REGIJA", 0, 1), column(2, "MESTO", 0, 2), column(3, "NAZIV", 0, 3),
                                     column(4, "SIFRA"),        column(5, "ZNESEK"),      column(6, "DATUM"),
                                     column(7, "DATUM"),        column(8, "NAZIV", 2),    column(9, "SIFRA", 0, 0, 1)};
    cols[4].sestevek = 1;
    cols[4].decimalk = 3;
    cols[4].vrstica = 2;
    // The same DATUM field is listed twice, as a date and as a time. The time column has to switch
    // on date-times in the grid before it is declared.
    cols[6].izbira_datuma = 2;
    run.columns = cols;
    TablePrintoutRange r;
    r.tip = 2;
    r.vrsta = 1;
    r.opis = "Naziv";
    r.str1 = "Ana";
    run.ranges = {r};
    // The filter leaves codes 4 and 5, and the listing must respect it. The level ordering then
    // puts JUG before SEVER.
    data->set_filter([](const db::Row& row) { return row[0].toInt() >= 4; });
    RecordingReport report;
    ASSERT_TRUE(list_table_printout(report, *data, run));
    // Both sides are joined into one string, so a failure shows the two whole logs. With three
    // levels in use, a change of group prints one three-part header instead of a header per level.
    EXPECT_EQ(report.log.join("\n").toStdString(), QStringList({
                              "init 100 0 Prodaja| 1 0 12 0",
                              "preview 1",
                              "title 10 Prva",
                              "title 10 Druga",
                              "title 10 Naziv: Ana",
                              "text 1 Regija 10 L1",
                              "text 1 Mesto 10 L2",
                              "text 1 Naziv 10 L3",
                              "integer 1 Sifra 10 L0",
                              "number 2 Znesek 10 L0 3 sum",
                              "date 1 Datum 10 L0 DD.MM.YYYY",
                              "datetimes 1",
                              "date 1 Datum 10 L0 HH:MM",
                              "g3 Regija JUG / Mesto PIRAN / Naziv  ",
                              "rec JUG,PIRAN, ,4,3,01.04.2026,01.04.2026",
                              "g3 Regija SEVER / Mesto KRANJ / Naziv Ana",
                              "rec SEVER,KRANJ,Ana,5,4,01.02.2026,01.02.2026",
                              "end",
                              "finish",
                          }).join("\n").toStdString());
    // The title falls back to the name only when there is none; level 1 alone gives g1.
    run.header.naslov_izpisa = "Naslov";
    // The dataset keeps its filter for this run, so JUG is again the first group. With preview,
    // titles and ranges gone, the log is init, the one column, then the header at index 2.
    run.columns = {column(1, "REGIJA", 0, 1)};
    run.ranges.clear();
    run.tekst1.clear();
    run.grid_preview = false;
    RecordingReport second;
    ASSERT_TRUE(list_table_printout(second, *data, run));
    EXPECT_EQ(second.log.value(0), "init 100 0 Naslov| 1 0 12 0");
    EXPECT_EQ(second.log.value(2), "g1 Regija JUG");
}

}  // namespace
}  // namespace zeter::grids
