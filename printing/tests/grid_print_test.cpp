// The one grid printer: a cx grid view and a database grid printed as shown into PDF
// files read back with poppler, the ban on forbidden and purchase-price fields, and the
// preview reached through the registration point.
#include "core/memdata/mem_dataset.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/grid_outputs.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/printouts/printout_store.h"
#include "printing/gridprint/grid_print.h"
#include "printing/register_printing.h"
#include "printing/tests/page_images.h"
#include "testsupport/recording_ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

namespace zeter {
namespace {

const QStringList kFields = {"SIFRA", "NAZIV", "KRAJ", "NABCENA", "NABAVNIK", "OPOMBA"};

// Rows 1..n: NAZIV "Artikel n", KRAJ one of three, NABCENA "Skrito n", NABAVNIK "Dobavitelj n".
std::unique_ptr<memdata::MemDataset> make_items(int rows) {
    auto d = std::make_unique<memdata::MemDataset>(QStringLiteral("ARTIKLI"));
    for (const QString& f : kFields)
        d->add_field(f, f == QLatin1String("SIFRA") ? db::FieldType::Integer : db::FieldType::VarChar, 40);
    d->open();
    const QStringList towns = {QString::fromUtf8("Celje"), QString::fromUtf8("Kranj"), QString::fromUtf8("Šentjur")};
    for (int r = 1; r <= rows; ++r) {
        d->append();
        d->set_value("SIFRA", r);
        d->set_value("NAZIV", QStringLiteral("Artikel %1").arg(r));
        d->set_value("KRAJ", towns[r % 3]);
        d->set_value("NABCENA", QStringLiteral("Skrito %1").arg(r));
        d->set_value("NABAVNIK", QStringLiteral("Dobavitelj %1").arg(r));
        d->set_value("OPOMBA", QStringLiteral("Opomba %1").arg(r));
        d->post();
    }
    return d;
}

struct CxGrid {
    explicit CxGrid(int rows) : data(make_items(rows)) {
        model.set_dataset(data.get());
        view = new grids::CxGridView(&model, &form);
        form.resize(900, 600);
    }
    QWidget form;
    std::unique_ptr<memdata::MemDataset> data;
    DatasetTableModel model;
    grids::CxGridView* view = nullptr;
};

QStringList captions(const GridPrintTable& t) {
    QStringList out;
    for (const GridPrintColumn& c : t.columns) out << c.field;
    return out;
}

QString all_text(const QString& pdf) {
    QString text;
    for (int i = 0; i < testing::pdf_page_count(pdf); ++i) text += testing::pdf_page_text(pdf, i) + "\n";
    return text;
}

TEST(GridPrint, ViewAsShownWithGroupsAndTheBan) {
    CxGrid g(9);
    QHeaderView* h = g.view->header();
    h->moveSection(2, 1);  // KRAJ before NAZIV
    g.view->setColumnHidden(5, true);
    g.view->setProperty(grids::kPurchaseBanProperty, true);
    g.view->group_by({"KRAJ"});
    g.view->expand_all_groups();
    g.view->collapse(g.view->model()->index(1, 0));  // the second group shows only its row

    GridPrintTable t = collect_grid_table(g.view);
    EXPECT_EQ(captions(t), (QStringList{"SIFRA", "KRAJ", "NAZIV", "NABAVNIK"}));
    ASSERT_EQ(t.rows.size(), 3u + 3u + 3u);  // three group rows, two groups of three open
    EXPECT_TRUE(t.rows[0].group);
    EXPECT_TRUE(t.rows[0].cells[0].endsWith(QStringLiteral(": Celje"))) << t.rows[0].cells[0].toStdString();
    EXPECT_FALSE(t.rows[1].group);
    EXPECT_EQ(t.rows[1].level, 1);
    EXPECT_EQ(t.rows[1].cells, (QStringList{"3", "Celje", "Artikel 3", "Dobavitelj 3"}));
    EXPECT_TRUE(t.rows[4].group);
    EXPECT_TRUE(t.rows[5].group);  // the collapsed group's rows are not printed
    EXPECT_EQ(t.group_levels, 1);

    // Forbidden fields go as well, with the ban off.
    g.view->setProperty(grids::kPurchaseBanProperty, false);
    g.view->setProperty(grids::kForbiddenFieldsProperty, QStringLiteral("NAZIV,NABAVNIK"));
    EXPECT_EQ(captions(collect_grid_table(g.view)), (QStringList{"SIFRA", "KRAJ", "NABCENA"}));

    // A database grid: its header's order, hidden columns and the ban.
    auto data = make_items(4);
    DatasetTableModel model;
    model.set_dataset(data.get());
    QTableView table;
    table.setModel(&model);
    table.horizontalHeader()->moveSection(4, 0);
    table.setColumnHidden(1, true);
    table.setRowHidden(2, true);
    table.setProperty(grids::kPurchaseBanProperty, true);
    t = collect_grid_table(&table);
    EXPECT_EQ(captions(t), (QStringList{"NABAVNIK", "SIFRA", "KRAJ", "OPOMBA"}));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[2].cells.value(1), "4");
    EXPECT_EQ(t.group_levels, 0);
}

TEST(GridPrint, PdfPagesNumberedWithTitlesAndNothingBanned) {
    CxGrid g(140);
    g.view->setProperty(grids::kPurchaseBanProperty, true);
    g.view->group_by({"KRAJ"});
    g.view->expand_all_groups();
    QTemporaryDir dir;
    GridOutputRequest request;
    request.view = g.view;
    request.caption = QStringLiteral("Pregled artiklov");
    request.title_lines = {QString::fromUtf8("Podjetje Čebela d.o.o."), QStringLiteral("17.12.2026"),
                           QStringLiteral("Pregled artiklov")};
    const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
    QString error;
    ASSERT_TRUE(print_grid_to_pdf(request, pdf, &error)) << error.toStdString();
    ASSERT_EQ(testing::pdf_page_count(pdf), 3);
    for (int page = 0; page < 3; ++page) {
        const QString text = testing::pdf_page_text(pdf, page);
        EXPECT_TRUE(text.contains(QStringLiteral("Stran: %1/3").arg(page + 1))) << page;
        EXPECT_TRUE(text.contains(QString::fromUtf8("Podjetje Čebela d.o.o."))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("NAZIV"))) << page;  // the headings on every page
    }
    const QString text = all_text(pdf);
    EXPECT_FALSE(text.contains(QStringLiteral("Skrito")));
    EXPECT_FALSE(text.contains(QStringLiteral("NABCENA")));
    for (const int n : {1, 70, 140}) EXPECT_TRUE(text.contains(QStringLiteral("Dobavitelj %1").arg(n))) << n;
    EXPECT_TRUE(text.contains(QString::fromUtf8(": Šentjur")));

    // Page 1: the page number at the top right, the title at the top left, inside the margins.
    const QImage page = testing::render_pdf_page(pdf, 0, 100);
    EXPECT_NEAR(page.width(), 210 / 25.4 * 100, 2);  // A4 portrait
    EXPECT_TRUE(testing::has_dark_pixels_in_mm(page, QRectF(170, 10, 30, 5), 100));
    EXPECT_TRUE(testing::has_dark_pixels_in_mm(page, QRectF(10, 10, 40, 5), 100));
    const QRectF ink = testing::dark_box_in_mm(page, QRectF(0, 0, 210, 297), 100);
    EXPECT_GE(ink.left(), 9.5);
    EXPECT_LE(ink.right(), 200.5);
    EXPECT_LE(ink.bottom(), 287.5);

    // Landscape: the page turns, fewer rows a page.
    request.landscape = true;
    const QString wide = dir.filePath(QStringLiteral("wide.pdf"));
    ASSERT_TRUE(print_grid_to_pdf(request, wide));
    const int pages = testing::pdf_page_count(wide);
    EXPECT_GT(pages, 3);
    EXPECT_TRUE(testing::pdf_page_text(wide, pages - 1).contains(QStringLiteral("Stran: %1/%1").arg(pages)));
    const QImage turned = testing::render_pdf_page(wide, 0, 100);
    EXPECT_GT(turned.width(), turned.height());
}

TEST(GridPrint, WideColumnsShrinkToThePage) {
    CxGrid g(5);
    for (int c = 0; c < kFields.size(); ++c) g.view->header()->resizeSection(c, 500);  // 6 x 132 mm
    QTemporaryDir dir;
    GridOutputRequest request;
    request.view = g.view;
    request.caption = QStringLiteral("Siroko");
    const QString pdf = dir.filePath(QStringLiteral("wide.pdf"));
    ASSERT_TRUE(print_grid_to_pdf(request, pdf));
    const QImage page = testing::render_pdf_page(pdf, 0, 100);
    const QRectF ink = testing::dark_box_in_mm(page, QRectF(0, 0, 210, 297), 100, 200);
    EXPECT_LE(ink.right(), 200.5);
    EXPECT_GE(ink.right(), 195);  // the table runs to the right margin
    const QString text = testing::pdf_page_text(pdf, 0);
    EXPECT_TRUE(text.contains(QStringLiteral("Stran: 1/1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Opomba 5")));  // the last column is still there

    // A text wider than its screen cell is whole while the page has room for it.
    for (int c = 0; c < kFields.size(); ++c) g.view->header()->resizeSection(c, 100);
    g.data->first();
    g.data->edit();
    g.data->set_value("NAZIV", QStringLiteral("Zelo dolg naziv prvega artikla v seznamu"));
    g.data->post();
    const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
    ASSERT_TRUE(print_grid_to_pdf(request, whole));
    const QString whole_text = testing::pdf_page_text(whole, 0);
    EXPECT_TRUE(whole_text.contains(QStringLiteral("prvega artikla v seznamu"))) << whole_text.toStdString();
    EXPECT_FALSE(whole_text.contains(QStringLiteral("...")));

    // Where the page has room only at smaller texts (margins leaving 110 mm) it is whole
    // at them; where it has none even at the least size (50 mm), it is cut, the cut marked.
    request.margin_left_mm = request.margin_right_mm = 50;
    const QString smaller = dir.filePath(QStringLiteral("smaller.pdf"));
    ASSERT_TRUE(print_grid_to_pdf(request, smaller));
    const QString smaller_text = testing::pdf_page_text(smaller, 0);
    EXPECT_TRUE(smaller_text.contains(QStringLiteral("prvega artikla v seznamu"))) << smaller_text.toStdString();
    EXPECT_FALSE(smaller_text.contains(QStringLiteral("...")));
    request.margin_left_mm = request.margin_right_mm = 80;
    const QString cut = dir.filePath(QStringLiteral("cut.pdf"));
    ASSERT_TRUE(print_grid_to_pdf(request, cut));
    const QString cut_text = testing::pdf_page_text(cut, 0);
    EXPECT_FALSE(cut_text.contains(QStringLiteral("prvega artikla v seznamu")));
    EXPECT_TRUE(cut_text.contains(QStringLiteral("Zelo"))) << cut_text.toStdString();
    EXPECT_TRUE(cut_text.contains(QStringLiteral("...")));

    // A file that cannot be written is an error naming it.
    QString error;
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/x.pdf"));
    EXPECT_FALSE(print_grid_to_pdf(request, bad, &error));
    EXPECT_TRUE(error.contains(bad));
}

TEST(GridPrint, PreviewThroughTheRegistrationPoint) {
    const GridOutputs saved = grid_outputs();
    test::RecordingUiGuard ui;  // a user at the screen, not a batch run
    register_printing();
    ASSERT_TRUE(bool(grid_outputs().print));
    CxGrid g(140);
    GridOutputRequest request;
    request.view = g.view;
    request.caption = QStringLiteral("Pregled");
    QString title;
    int pages = -1;
    // Waits for the modal preview, reads it and closes it.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            poll.stop();
            title = dialog->windowTitle();
            if (QPrintPreviewWidget* preview = dialog->findChild<QPrintPreviewWidget*>()) {
                preview->updatePreview();
                pages = preview->pageCount();
            }
            dialog->reject();
            return;
        }
    });
    poll.start();
    EXPECT_TRUE(print_grid(request));
    EXPECT_EQ(title, QStringLiteral("Predogled"));
    EXPECT_EQ(pages, 3);
    EXPECT_TRUE(ui->messages().empty());
    grid_outputs() = saved;
}

}  // namespace
}  // namespace zeter
