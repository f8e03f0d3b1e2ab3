// A table printout of a grid's dataset printed by the report for real: to a text-file
// slot (the plain report text read back) and to a PDF slot through the page renderer
// (read back with poppler): title, title lines and range headings, column headings,
// group headings of levels 1-3, the level totals and the grand total, the page count.
#include "core/memdata/mem_dataset.h"
#include "core/sql/open_qx_params.h"
#include "core/state/company_state.h"
#include "core/text/win1250.h"
#include "forms/interfaces/mail_compose.h"
#include "grids/printouts/table_printout_print.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/cx/grouping_proxy.h"
#include "printing/gridpreview/form_tiskalnik_grid.h"
#include "printing/pdf/print_graphic.h"
#include "printing/report/output_part.h"
#include "printing/report/print_report.h"
#include "printing/tests/output_fixture.h"
#include "printing/tests/page_images.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using db::FieldType;
using grids::PrintoutColumn;
using grids::PrintoutRun;
using grids::TablePrintoutRange;

// REGIJA / MESTO / NAZIV three levels deep; `per_town` records in each of the four towns.
std::unique_ptr<memdata::MemDataset> sales(int per_town) {
    // The table name has to match the one in the FROM clause of queried(), which is how the query
    // finds this dataset.
    auto d = std::make_unique<memdata::MemDataset>(QStringLiteral("PRODAJA"));
    d->add_field("SIFRA", FieldType::Integer);
    d->add_field("REGIJA", FieldType::VarChar, 10);
    d->add_field("MESTO", FieldType::VarChar, 10);
    d->add_field("NAZIV", FieldType::VarChar, 20);
    d->add_field("ZNESEK", FieldType::Double);
    d->add_field("DATUM", FieldType::Timestamp);
    d->open();
    // The towns stand out of sorted order (SEVER before JUG, KRANJ before BLED), so a listing that
    // starts with JUG and KOPER owes its order to the query, not to the order of insertion.
    const char* towns[][2] = {{"SEVER", "KRANJ"}, {"SEVER", "BLED"}, {"JUG", "KOPER"}, {"JUG", "PIRAN"}};
    // The code runs on across the towns. With four records per town KRANJ gets 1-4, BLED 5-8,
    // KOPER 9-12 and PIRAN 13-16, so each town has a different total.
    int code = 0;
    for (const auto& t : towns)
        for (int i = 0; i < per_town; ++i) {
            ++code;
            // Odd i gives "Beta", which with an even per_town falls on the even codes. Amounts are
            // multiples of 1.25, exact in binary, so the sums carry no rounding error. The modulo
            // keeps the day within 1-28 however many records are asked for.
            d->append_record({code, t[0], t[1], i % 2 ? "Beta" : "Alfa", 1.25 * code,
                              QDateTime(QDate(2026, 3, 1 + i % 28), QTime(8, 30))});
        }
    return d;
}

PrintoutColumn column(int zs, const QString& field, const QString& caption, int range = 0, int level = 0) {
    PrintoutColumn c;
    c.zs = zs;
    c.ime_polja = field;
    c.opis_stolpca = caption;
    c.izbira_obmocja = range;
    c.vmesna_vsota = level;
    c.sirina = 10;
    return c;
}

// The columns of the printout; a from-only range on NAZIV (from "B").
PrintoutRun run_of() {
    PrintoutRun run;
    run.header.naziv = "Prodaja po regijah";
    run.tekst1 = "Prvi naslov\nDrugi naslov";
    run.output = -1;  // slot 1
    // The first three columns carry the group levels 1-3, outermost first. NAZIV comes twice: once
    // as the level 3 group and once, as the seventh column, with the range choice set.
    std::vector<PrintoutColumn> cols{column(1, "REGIJA", "Regija", 0, 1), column(2, "MESTO", "Mesto", 0, 2),
                                     column(3, "NAZIV", "Naziv", 0, 3),   column(4, "SIFRA", "Sifra"),
                                     column(5, "ZNESEK", "Znesek"),       column(6, "DATUM", "Datum"),
                                     column(7, "NAZIV", "Naziv", 1)};
    // Index 4 is ZNESEK, the only column that is summed; its two decimals are what the expected
    // totals such as "27,50" show.
    cols[4].sestevek = 1;
    cols[4].decimalk = 2;
    run.columns = cols;
    TablePrintoutRange r;
    r.tip = 1;
    r.vrsta = 1;
    r.polje = "NAZIV";
    r.opis = "Naziv";
    // Only the lower bound is set. "Alfa" sorts before "B" and "Beta" after it, so exactly half of
    // the records pass, and the range heading ends with an empty "do: ".
    r.str1 = "B";
    run.ranges = {r};
    return run;
}

// The dataset through the printout's own query: the range, then the levels' ordering.
std::unique_ptr<memdata::MemDataset> queried(memdata::MemDataset& data, const PrintoutRun& run) {
    // The values of the range travel as parameters beside the WHERE text, so w.where and w.params
    // must come from the same call.
    const grids::RangeConditions w = grids::build_range_conditions(run.ranges);
    const QString ordering = grids::printout_ordering(run.columns, grids::printout_groups(run.columns));
    std::unique_ptr<memdata::MemDataset> out;
    // A gtest ASSERT cannot be used in a function that returns a value, so a failed query only
    // records the failure here. The result may then be null, and callers check it before use.
    EXPECT_TRUE(odpri_qx_params("SELECT * FROM PRODAJA " + w.where + ordering, out, {&data}, {}, w.params));
    return out;
}

// Each total of the listing as "caption = amount": "SKUPAJ <heading>----" then the sum below it.
QStringList totals_of(const QString& text) {
    // The caption may hold neither a line break nor a hyphen, so it ends where the dashes begin,
    // and the amount is the first number after the line break. "SKUPAJ Regija JUG----" followed by
    // "65,00" gives "Regija JUG = 65,00". The carriage return is optional because the text file
    // has it and the text read from the PDF does not.
    static const QRegularExpression total(QStringLiteral("SKUPAJ ?([^\\n-]*?)\\s*-*\\s*\\r?\\n\\s*([0-9.,]+)"));
    QStringList out;
    for (auto it = total.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // The grand total has no heading after SKUPAJ, so its caption is empty and the entry
        // starts with a space: " = 90,00".
        out << m.captured(1).trimmed() + " = " + m.captured(2);
    }
    return out;
}

// Fixture that swaps the program-wide mail form and graphic back end for recording ones. Both
// lambdas capture this, so TearDown has to put the previous ones back before the fixture is
// destroyed.
class TablePrintoutOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        reset_company_state();
        current_company().ime_programa = QStringLiteral("ZAVIZ");
        current_company().exe_dir = dir.path();
        previous_mail_ = set_send_email_form([this](const SendEmailRequest& r) {
            ++mails;
            return r.attachments.join(";");
        });
        // Pages are still drawn by print_graphic; the wrapper only notes the name of the output
        // file, which the PDF test cannot know beforehand. The name is read after the call and
        // noted even when drawing reports failure.
        previous_back_end_ = set_graphic_back_end([this](OTiskal& o, QChar mode) {
            const bool made = print_graphic(o, mode);
            if (!o.output_file_name.isEmpty()) produced << o.output_file_name;
            return made;
        });
    }
    void TearDown() override {
        set_graphic_back_end(std::move(previous_back_end_));
        set_send_email_form(std::move(previous_mail_));
        reset_company_state();
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    test::TempSettings settings;
    test::ParameterStoreGuard params;
    test::RecordingUiGuard ui;
    QStringList produced;
    int mails = 0;

private:
    SendEmailForm previous_mail_;
    GraphicBackEnd previous_back_end_;
};

TEST_F(TablePrintoutOutput, TextFileSlotHoldsHeadingsGroupsAndTotals) {
    const QString file = path("izpis.txt");
    test::write_slot(1, {{"NAZIV", "Datoteka"}, {"VRATA", 5}, {"VRSTA", 0}, {"DATOTEKA", file}});
    auto data = sales(4);
    const PrintoutRun run = run_of();
    auto listed = queried(*data, run);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->record_count(), 8);  // the "Beta" half
    PrintReport report;
    ASSERT_TRUE(grids::list_table_printout(report, *listed, run));
    // The report writes the file in Windows-1250, so the bytes are decoded before any comparison.
    const QString text = from_win1250(test::file_bytes(file));
    ASSERT_FALSE(text.isEmpty());
    for (const char* part : {"Prodaja po regijah", "Prvi naslov", "Drugi naslov", "Naziv od: B  do: ", "Regija",
                             "Mesto", "Sifra", "Znesek", "Datum"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    // Regions in order, JUG first; towns inside them.
    const qsizetype jug = text.indexOf("JUG"), sever = text.indexOf("SEVER");
    // indexOf gives -1 for a missing text, so JUG must be found before its position can serve as
    // the lower bound for SEVER and KOPER.
    ASSERT_GE(jug, 0);
    EXPECT_GT(sever, jug);
    EXPECT_GT(text.indexOf("KOPER"), jug);
    EXPECT_LT(text.indexOf("KOPER"), text.indexOf("PIRAN"));
    EXPECT_LT(text.indexOf("BLED"), text.indexOf("KRANJ"));
    EXPECT_FALSE(text.contains("Alfa"));
    // The three levels open each group; totals close them innermost first, the grand total last.
    EXPECT_TRUE(text.contains("Regija JUG\r\nMesto KOPER\r\nNaziv Beta\r\n")) << text.toStdString();
    // Each amount is 1.25 times the sum of the even codes of its town: KOPER (10 + 12) * 1.25 =
    // 27,50 and PIRAN (14 + 16) * 1.25 = 37,50, together 65,00 for JUG. SEVER adds 17,50 and 7,50,
    // which makes 90,00 in all.
    EXPECT_EQ(totals_of(text), QStringList({"Naziv Beta = 27,50", "Mesto KOPER = 27,50", "Naziv Beta = 37,50",
                                            "Mesto PIRAN = 37,50", "Regija JUG = 65,00", "Naziv Beta = 17,50",
                                            "Mesto BLED = 17,50", "Naziv Beta = 7,50", "Mesto KRANJ = 7,50",
                                            "Regija SEVER = 25,00", " = 90,00"}))
        << text.toStdString();
    // Two pages, the title and range heading again on the second.
    EXPECT_TRUE(text.contains("Stran: 2"));
    EXPECT_FALSE(text.contains("Stran: 3"));
    EXPECT_EQ(text.count("Naziv od: B  do: "), 2);
}

TEST_F(TablePrintoutOutput, PdfSlotIsDrawnOnPagesPopplerReads) {
    QDir().mkpath(path("izpisi"));
    // DATOTEKA is a folder here, not a file as in the text test; the name of the PDF is taken from
    // produced.
    test::write_slot(1, {{"NAZIV", "PDF"}, {"VRATA", 9}, {"DATOTEKA", path("izpisi/")}});
    auto data = sales(40);
    const PrintoutRun run = run_of();
    auto listed = queried(*data, run);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->record_count(), 80);
    PrintReport report;
    ASSERT_TRUE(grids::list_table_printout(report, *listed, run));
    ASSERT_EQ(produced.size(), 1) << ui->take_message_texts().join("|").toStdString();
    const QString file = produced[0];
    const int pages = testing::pdf_page_count(file);
    ASSERT_EQ(pages, 3);
    const QString first = testing::pdf_page_text(file, 0);
    QString all;
    for (int p = 0; p < pages; ++p) {
        const QString page = testing::pdf_page_text(file, p);
        EXPECT_TRUE(page.contains(QStringLiteral("Stran: %1").arg(p + 1))) << p;
        EXPECT_TRUE(page.contains("Prodaja po regijah")) << p;
        EXPECT_TRUE(page.contains("Naziv od: B")) << p;
        // The line break keeps the last line of a page apart from the first line of the next,
        // which totals_of relies on.
        all += page + u'\n';
    }
    for (const char* part : {"Prodaja po regijah", "Prvi naslov", "Drugi naslov", "Naziv od: B", "Regija", "Znesek",
                             "JUG", "KOPER"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(part))) << part;
    EXPECT_FALSE(first.contains("Alfa"));
    EXPECT_TRUE(first.contains("Regija JUG\nMesto KOPER\nNaziv Beta")) << first.toStdString();
    // With 40 records per town KOPER holds the codes 81-120; its even ones add up to 2020, times
    // 1.25 is 2.525,00. These amounts also cover the thousands separator, which the text test
    // never reaches.
    EXPECT_EQ(totals_of(all), QStringList({"Naziv Beta = 2.525,00", "Mesto KOPER = 2.525,00", "Naziv Beta = 3.525,00",
                                           "Mesto PIRAN = 3.525,00", "Regija JUG = 6.050,00", "Naziv Beta = 1.525,00",
                                           "Mesto BLED = 1.525,00", "Naziv Beta = 525,00", "Mesto KRANJ = 525,00",
                                           "Regija SEVER = 2.050,00", " = 8.100,00"}))
        << all.toStdString();
    // Pages count from 0, so the index equal to the page count lies just past the last page.
    EXPECT_TRUE(testing::pdf_page_text(file, pages).isEmpty());
}

// "Pregled na zaslon v preglednico": the grid preview groups by the partner's code as a
// number (2 before 10) and shows each date as the date, in the printout's format.
TEST_F(TablePrintoutOutput, GridPreviewShowsDatesAndSortsCodesAsNumbers) {
    auto data = std::make_unique<memdata::MemDataset>(QStringLiteral("RACUN"));
    data->add_field("PARTNER", FieldType::Integer);
    data->add_field("STEVILKA", FieldType::Integer);
    data->add_field("DATUM", FieldType::Date);
    data->open();
    // The records go to the printout unsorted and without queried(), so the order of the groups
    // comes from the preview. Compared as text the codes would run 1, 10, 11, 2.
    const int partners[] = {10, 2, 11, 1, 2};
    for (int i = 0; i < 5; ++i)
        data->append_record({partners[i], i + 1, QDate(2026, 3, 1 + i)});
    PrintoutRun run;
    run.header.naziv = "Računi po partnerjih";
    run.output = 100;
    run.grid_preview = true;
    run.columns = {column(1, "PARTNER", "Partner", 0, 1), column(2, "STEVILKA", "Številka"),
                   column(3, "DATUM", "Datum")};
    QStringList groups, dates;
    const ReportBackEnd previous = set_report_back_end(kGridPreviewBackEnd, show_grid_preview);
    QTimer poll;
    poll.setInterval(5);
    // The preview is open only while list_table_printout runs, so its content has to be read from
    // a timer that fires during that call. The handler then closes the form, which lets the call
    // return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<Tform_tiskalnik_grid*>(w);
            // Other top-level widgets, a form not yet shown and one without levels are passed
            // over; the next tick tries again.
            if (!form || !form->isVisible() || form->Levels.empty())
                continue;
            // Stopped before anything is read, so that events handled while the form closes cannot
            // start this handler a second time.
            poll.stop();
            grids::CxGridView* view = form->Levels[0].tv;
            grids::GroupingProxy* proxy = view->proxy();
            const int date_column = view->column_of_field("DATUM");

            // Top-level rows of the proxy are the groups and their children the records, so the
            // date is asked for with the group as parent.
            for (int r = 0; r < proxy->rowCount(); ++r) {
                const QModelIndex group = proxy->index(r, 0);
                groups << group.data().toString();
                for (int k = 0; k < proxy->rowCount(group); ++k)
                    dates << proxy->index(k, date_column, group).data().toString();
            }
            form->actIzhodExecute();
            return;
        }
    });
    poll.start();
    const bool listed = grids::list_table_printout(*std::make_unique<PrintReport>(), *data, run);
    // Restored before the assertion below, which leaves the test on failure and would otherwise
    // keep the preview registered for later tests.
    set_report_back_end(kGridPreviewBackEnd, previous);
    ASSERT_TRUE(listed) << ui->take_message_texts().join("|").toStdString();
    ASSERT_EQ(groups.size(), 4) << groups.join("|").toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(groups[i].endsWith(QString::number(QList<int>{1, 2, 10, 11}[i]))) << groups[i].toStdString();
    // Dates follow the groups: partner 1 has the fourth record, partner 2 the second and fifth, 10
    // the first and 11 the third.
    EXPECT_EQ(dates, QStringList({"04.03.2026", "02.03.2026", "05.03.2026", "01.03.2026", "03.03.2026"}));
}

}  // namespace
}  // namespace zeter
