// Printouts on a PDF page as wide as the page lets them be: whole lines of a listing, its
// rule and a grid's cells, read back from real PDF files (pdftotext, poppler's rendering).
#include "core/state/company_state.h"
#include "forms/interfaces/grid_outputs.h"
#include "printing/gridprint/grid_print.h"
#include "printing/pages/painter_engine.h"
#include "printing/pdf/print_graphic.h"
#include "printing/report/print_report.h"
#include "printing/tests/output_fixture.h"
#include "printing/tests/page_images.h"
#include "printing/tests/pdf_fixture.h"
#include "testsupport/pdf_words.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QHeaderView>
#include <QPdfWriter>
#include <QPrinter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

constexpr double kDpi = 100;

// pdftotext -layout of the whole file.
QString layout_text(const QString& pdf) {
    QString out;
    EXPECT_EQ(test::run_program("pdftotext", {"-layout", pdf, "-"}, &out), 0) << out.toStdString();
    return out;
}

class PdfPageFit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        reset_company_state();
        current_company().RegKeyName = current_company().ime_programa = QStringLiteral("ZETER");
        current_company().exe_dir = dir.path() + u'/';
        previous_ = set_graphic_back_end([this](OTiskal& o, QChar mode) {
            const bool made = print_graphic(o, mode);
            produced = o.output_file_name;
            return made;
        });
    }
    void TearDown() override {
        set_graphic_back_end(std::move(previous_));
        reset_company_state();
    }
    // The companies listing as the register prints it: a caption line of fixed-width
    // columns, a rule and the rows, on a PDF slot.
    QString print_listing(const QStringList& captions, const std::vector<int>& widths, int rows) {
        produced.clear();
        test::write_slot(1, {{"NAZIV", "PDF"}, {"VRATA", 9}, {"DATOTEKA", dir.path() + u'/'}});
        PrintReport r;
        EXPECT_TRUE(r.Init(1, 12, QStringLiteral("Seznam podjetij"), QString(), true));
        r.output().quiet = true;
        r.output().mail_pdf = false;
        QStringList line;
        for (qsizetype i = 0; i < captions.size(); ++i) line << QString(captions[i]).leftJustified(widths[i]);
        r.PrintLeftLine(line.join(u' '));
        r.PrintRule(u'-');
        for (int n = 1; n <= rows; ++n) {
            QStringList cells;
            for (qsizetype i = 0; i < captions.size(); ++i)
                cells << QStringLiteral("v%1-%2").arg(n).arg(i).leftJustified(widths[i]);
            r.PrintLeftLine(cells.join(u' '));
        }
        r.EndListing();
        EXPECT_TRUE(r.Finish());
        EXPECT_TRUE(produced.endsWith(".PDF")) << produced.toStdString();
        return produced;
    }

    QTemporaryDir dir;
    QString produced;  // the file of the last printout
    test::TempSettings settings;
    test::ParameterStoreGuard params;
    test::RecordingUiGuard ui;

private:
    GraphicBackEnd previous_;
};

TEST_F(PdfPageFit, AListingWiderThanThePageIsPrintedWholeWithinTheMargins) {
    struct Case {
        const char* what;
        QStringList captions;
        std::vector<int> widths;
    };
    const std::vector<Case> cases = {
        {"past years, no parameters",
         {QString::fromUtf8("Štev."), "Naziv podjetja", "Neaktiv.", QString::fromUtf8("Davčna št."), "Podatki preteklih let"},
         {5, 40, 8, 10, 40}},
        {"every column",
         {QString::fromUtf8("Štev."), "Naziv podjetja", "Neaktiv.", "Naziv podjetja (parametri)", QString::fromUtf8("Matična št."),
          QString::fromUtf8("Davčna št."), "Podatki preteklih let"},
         {5, 40, 8, 26, 12, 10, 40}},
        {"narrower than the page", {QString::fromUtf8("Štev."), "Naziv podjetja", QString::fromUtf8("Davčna št.")}, {5, 40, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString pdf = print_listing(c.captions, c.widths, 3);
        const QString text = layout_text(pdf);
        for (const QString& caption : c.captions) EXPECT_TRUE(text.contains(caption)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("v3-%1").arg(c.captions.size() - 1))) << text.toStdString();
        // Nothing, neither text nor the rule, in the right margin (7 mm) or past the page.
        const QImage page = testing::render_pdf_page(pdf, 0, kDpi);
        ASSERT_FALSE(page.isNull());
        const double width_mm = page.width() * 25.4 / kDpi;
        EXPECT_FALSE(testing::has_dark_pixels_in_mm(page, QRectF(width_mm - 6.5, 0, 6.5, 297), kDpi));
    }
}

TEST_F(PdfPageFit, TheRuleIsAsWideAsTheWidestLine) {
    const QString pdf = print_listing({"A", "B", "C"}, {30, 30, 30}, 1);  // 92 characters
    const QImage page = testing::render_pdf_page(pdf, 0, kDpi);
    ASSERT_FALSE(page.isNull());
    const double width_mm = page.width() * 25.4 / kDpi;
    // The rule: the one long horizontal run of ink below the caption line.
    double rule_right = 0, caption_right = 0;
    for (int y = 0; y < page.height(); ++y) {
        int run = 0, best_end = -1, best = 0;
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 128) {
                if (++run > best) best = run, best_end = x;
            } else {
                run = 0;
            }
        }
        if (best > page.width() / 3) {
            rule_right = (best_end + 1) * 25.4 / kDpi;
            const QRectF above = testing::dark_box_in_mm(page, QRectF(0, y * 25.4 / kDpi - 8, width_mm, 6), kDpi);
            caption_right = above.right();
            break;
        }
    }
    ASSERT_GT(rule_right, 0) << "no rule found";
    // The caption line's ink ends at "C"; its padded width reaches further, up to the rule.
    EXPECT_GT(rule_right, caption_right);
    EXPECT_LT(rule_right, width_mm - 7 + 0.5);
}

TEST_F(PdfPageFit, TheProgramTagHasNoDanglingHyphen) {
    const std::vector<std::pair<QString, QString>> cases = {{QString(), "(ZETER)"}, {"351", "(ZETER-351)"}};
    for (const auto& [menu, tag] : cases) {
        current_company().izbran_menu = menu;
        const QString text = layout_text(print_listing({"A"}, {10}, 1));
        EXPECT_TRUE(text.contains(tag)) << text.toStdString();
        EXPECT_FALSE(text.contains("-)"));
    }
}

// The preview draws on its printer (QPrinter::HighResolution, a PDF-format printer where
// no print system's printer is named); a PDF file measures every text as it does, so the
// same lines fit, cut and shrink alike in both.
TEST(PdfAndPreview, MeasureTextAlike) {
    QTemporaryDir dir;
    QPdfWriter writer(dir.filePath("a.pdf"));
    writer.setResolution(kPageDeviceDpi);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("b.pdf"));
    PainterPageEngine pdf(writer), preview(printer);
    ASSERT_TRUE(pdf.Begin());
    ASSERT_TRUE(preview.Begin());
    const QStringList texts = {"Podatki preteklih let", QString::fromUtf8("Naziv podjetja (parametri) Matična št."),
                               "1.234.567,89", "WWWWWWWWWWiiiiiiiiii"};
    for (const bool fixed : {false, true})
        for (const double points : {6.4, 8.5, 10.0, 12.0}) {
            for (PainterPageEngine* e : {&pdf, &preview}) {
                e->SetFontName(fixed ? QStringLiteral("Courier New") : QStringLiteral("Arial"));
                e->SetFontFixedPitch(fixed);
                e->SetFontSize(points);
            }
            for (const QString& t : texts)
                EXPECT_NEAR(pdf.TextWidth(t), preview.TextWidth(t), 1e-6) << t.toStdString() << " at " << points;
        }
    pdf.End();
    preview.End();
}

// A grid's PDF: the columns as on the screen, wider where the page's font needs it.
class GridPdfFit : public ::testing::Test {
protected:
    GridPdfFit() {
        model.setHorizontalHeaderLabels({QString::fromUtf8("Štev."), "Naziv podjetja", "Podatki preteklih let"});
        for (int i = 1; i <= 3; ++i)
            model.appendRow({new QStandardItem(QString::number(i)), new QStandardItem(QStringLiteral("Podjetje številka %1 d.o.o.").arg(i)),
                             new QStandardItem("2023, 2022, 2021")});
        view.setModel(&model);
    }
    QString print(const QString& name) {
        GridOutputRequest r;
        r.view = &view;
        r.caption = QStringLiteral("Izpis");
        const QString file = dir.filePath(name);
        QString error;
        EXPECT_TRUE(print_grid_to_pdf(r, file, &error)) << error.toStdString();
        return file;
    }
    QTemporaryDir dir;
    QStandardItemModel model;
    QTableView view;
};

TEST_F(GridPdfFit, CellsAreWholeWhereThePageHasRoomAndCutOnlyWhereItHasNone) {
    // Columns far narrower on the screen than their texts.
    for (int c = 0; c < 3; ++c) view.setColumnWidth(c, 20);
    QString text = layout_text(print("ozki.pdf"));
    EXPECT_FALSE(text.contains("...")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Podjetje številka 3 d.o.o."))) << text.toStdString();
    EXPECT_TRUE(text.contains("Podatki preteklih let"));
    EXPECT_TRUE(text.contains("2023, 2022, 2021"));

    // A text no page can hold is still cut, with the mark.
    model.setItem(0, 1, new QStandardItem(QString(400, u'x')));
    text = layout_text(print("siroki.pdf"));
    EXPECT_TRUE(text.contains("...")) << text.toStdString();
    EXPECT_TRUE(text.contains("2023, 2022, 2021"));
}

// A grid of users wider than a portrait page at the cells' usual size: its texts get
// smaller until every cell is whole, each within its printed column (from its caption's
// start to the next caption's), read from the words' boxes.
TEST_F(GridPdfFit, AWideGridsCellsAreWholeEachInItsColumn) {
    const QStringList captions = {"Uporabnik", "Naziv uporabnika", "E-Naslov", "OBV_SPR_GESLA", "DAT_SPR_GESLA",
                                  "NAPACNIH_VNOSOV", "Skupina", "Neaktiven", "Opombe"};
    const QStringList cells = {"ADMIN", "Administrator sistema", "admin@demo-podjetje.si", "1", "01.01.2025",
                               "0", "Skrbniki", "Ne", "Uporabnik za preizkus"};
    model.clear();
    model.setHorizontalHeaderLabels(captions);
    QList<QStandardItem*> row;
    for (const QString& c : cells) row << new QStandardItem(c);
    model.appendRow(row);
    for (int c = 0; c < int(captions.size()); ++c) view.setColumnWidth(c, 40);
    const QString pdf = print("uporabniki.pdf");
    EXPECT_FALSE(layout_text(pdf).contains("...")) << layout_text(pdf).toStdString();
    QSizeF page;
    const std::vector<test::PdfWord> words = test::pdf_page_words(pdf, 1, &page);
    ASSERT_TRUE(page.isValid());
    auto first = [&words](const QString& text, double below) -> const test::PdfWord* {
        for (const test::PdfWord& w : words)
            if (w.text == text && w.box.top() > below) return &w;
        return nullptr;
    };
    // The captions' row, then the cells' row below it.
    std::vector<double> starts;
    double caption_top = 0;
    for (const QString& c : captions) {
        const test::PdfWord* w = first(c.section(u' ', 0, 0), 0);
        ASSERT_TRUE(w) << c.toStdString();
        starts.push_back(w->box.left());
        caption_top = w->box.top();
    }
    const double slack = 0.5;
    for (int i = 0; i < int(cells.size()); ++i) {
        const double end = i + 1 < int(starts.size()) ? starts[std::size_t(i + 1)] : page.width();
        for (const QString& part : cells[i].split(u' ')) {
            const test::PdfWord* w = first(part, caption_top + 1);
            ASSERT_TRUE(w) << "the cell \"" << cells[i].toStdString() << "\" is not whole";
            EXPECT_TRUE(w->box.left() >= starts[std::size_t(i)] - slack && w->box.right() <= end - slack)
                << part.toStdString() << " at " << w->box.left() << ".." << w->box.right() << " pt, its column "
                << starts[std::size_t(i)] << ".." << end;
        }
    }
}

TEST(GridColumnWidths, ScreenWidthsGrowToTheTextAndShrinkBackOnANarrowPage) {
    GridPrintTable t;
    t.columns.resize(3);
    t.columns[0].width_mm = 10, t.columns[1].width_mm = 80, t.columns[2].width_mm = 5;
    const std::vector<double> needed = {8, 20, 30};
    struct Case {
        double room;
        std::vector<double> widths;
    };
    const std::vector<Case> cases = {
        {200, {10, 80, 30}},                 // room: the screen's widths, the narrow one widened
        {100, {8 + 2 * 42 / 62.0, 20 + 60 * 42 / 62.0, 30}},  // 20 too wide: from the 62 mm beyond the texts
        {29, {8, 10.5, 10.5}},  // not even the texts fit: the short one stays whole
    };
    for (const Case& c : cases) {
        const std::vector<double> w = fit_column_widths(t, needed, c.room);
        ASSERT_EQ(w.size(), 3u);
        double total = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(w[i], c.widths[i], 1e-6) << "room " << c.room << " column " << i;
            total += w[i];
        }
        EXPECT_LE(total, std::max(c.room, 120.0) + 1e-6);
        if (c.room < 120) {
            EXPECT_NEAR(total, c.room, 1e-6);
        }
    }
}

}  // namespace
}  // namespace zeter
