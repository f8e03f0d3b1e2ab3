// The grid model over datasets: on-demand fetching of a large live query, edits typed
// into a QTableView posted through the dataset, conflicts shown with the edit kept, and
// the view's current row following the cursor (and back) over an in-memory dataset; the
// caller's columns, check boxes and row colours over a live table and an in-memory one.
#include "forms/binding/dataset_table_model.h"
#include "forms/binding/header_widths.h"

#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/open_helpers.h"
#include "key_typing.h"
#include "live_table_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QHeaderView>
#include <QFontMetrics>
#include <QStyleOptionHeader>
#include <QImage>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Types text into the view's editor of the cell and commits it with Enter.
void type_into_cell(QTableView& view, const QModelIndex& index, const QString& text) {
    view.setCurrentIndex(index);
    view.edit(index);
    QApplication::processEvents();
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    test::type_text(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

class LargeLiveTable : public test::LiveTableTest {
protected:
    LargeLiveTable() : LiveTableTest(100000) {}
};

TEST_F(LargeLiveTable, GridOpensWithOneRowsetAndFetchesMoreAsItScrolls) {
    auto q = open_live("SELECT SIFRA, NAZIV, CENA FROM ART ORDER BY SIFRA", 200);
    ASSERT_TRUE(q);
    DatasetTableModel model(q.get());
    QTableView view;
    view.setModel(&model);
    model.follow_selection(view.selectionModel());
    view.resize(500, 300);
    view.show();
    QApplication::processEvents();

    EXPECT_EQ(q->fetched_count(), 200);
    EXPECT_EQ(model.rowCount(), 200);
    EXPECT_TRUE(model.canFetchMore({}));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "1,50");

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(q->fetched_count(), 400);
    EXPECT_EQ(model.rowCount(), 400);

    // Moving the cursor past the fetched rows brings them into the view too.
    ASSERT_TRUE(q->move_to(650));
    EXPECT_GE(model.rowCount(), 651);
    EXPECT_EQ(view.currentIndex().row(), 650);
}

// A windowed live query: the grid shows the first window at once and every row once the
// rows are counted after it was shown, the dataset holds one window; the view shows rows
// far apart, follows the cursor there and posts a cell typed into a far row.
TEST_F(LargeLiveTable, WindowedGridShowsEveryRowAndHoldsOneWindow) {
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    o.window_size = 100;
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_q("SELECT SIFRA, NAZIV, CENA FROM ART ORDER BY SIFRA", q, o));
    DatasetTableModel model(q.get());
    EXPECT_EQ(model.rowCount(), 100) << "the first window, not counted yet";
    EXPECT_TRUE(model.canFetchMore({}));
    QTableView view;
    view.setModel(&model);
    model.follow_selection(view.selectionModel());
    view.resize(500, 300);
    view.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 100000; }, 60000)) << model.rowCount();

    EXPECT_EQ(model.rowCount(), 100000);
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(q->held_count(), 100);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(model.data(model.index(99999, 1)).toString(), "Artikel 100000");
    EXPECT_EQ(model.data(model.index(50000, 0)).toInt(), 50001);
    EXPECT_EQ(model.data(model.index(0, 0)).toInt(), 1);
    EXPECT_LE(q->held_count(), 100);

    // The cursor moved far: the view follows; a cell typed there is posted.
    ASSERT_TRUE(q->move_to(77000));
    EXPECT_EQ(view.currentIndex().row(), 77000);
    EXPECT_EQ(q->field("SIFRA").as_integer(), 77001);
    type_into_cell(view, model.index(77000, 1), "Dalec");
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 77001").toString(), "Dalec");
    EXPECT_EQ(model.data(model.index(77000, 1)).toString(), "Dalec");

    // A row deleted through the dataset leaves the grid one row shorter.
    ASSERT_TRUE(q->delete_record()) << q->last_error().toStdString();
    EXPECT_EQ(model.rowCount(), 99999);
    EXPECT_EQ(model.data(model.index(77000, 0)).toInt(), 77002);
}

class GridOnLiveTable : public test::LiveTableTest {
protected:
    GridOnLiveTable() : LiveTableTest(20) {}
};

TEST_F(GridOnLiveTable, CellTypedInTheGridIsPostedAndAConflictIsShownWithTheEditKept) {
    // The writer reports nothing itself: the model's box is the one message.
    auto q = open_live("SELECT SIFRA, NAZIV, CENA FROM ART ORDER BY SIFRA", 5, false);
    ASSERT_TRUE(q);
    DatasetTableModel model(q.get());
    QTableView view;
    view.setModel(&model);
    model.follow_selection(view.selectionModel());
    view.show();
    QApplication::processEvents();

    type_into_cell(view, model.index(3, 1), QString::fromUtf8("Žličnik"));
    EXPECT_EQ(q->state(), db::EditState::Browse);
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 4").toString(), QString::fromUtf8("Žličnik"));
    EXPECT_TRUE(ui_->messages().empty());

    // Another workstation changes row 8 after this grid read it.
    exec_other("UPDATE ART SET NAZIV = 'Drugi' WHERE SIFRA = 8");
    type_into_cell(view, model.index(7, 1), QString::fromUtf8("Moj čaj"));
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->messages()[0].text.contains("drug uporabnik")) << ui_->messages()[0].text.toStdString();
    EXPECT_EQ(q->state(), db::EditState::Edit);
    EXPECT_EQ(model.data(model.index(7, 1)).toString(), QString::fromUtf8("Moj čaj"));
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 8").toString(), "Drugi");

    // Moving away tries the post again; refused, the grid stays on the edited row.
    view.setCurrentIndex(model.index(2, 1));
    QApplication::processEvents();
    EXPECT_EQ(view.currentIndex().row(), 7);
    EXPECT_EQ(ui_->messages().size(), 2u);

    model.cancel();
    EXPECT_EQ(q->state(), db::EditState::Browse);
    EXPECT_EQ(model.data(model.index(7, 1)).toString(), "Artikel 8");
}

std::unique_ptr<memdata::MemDataset> mem_rows(int n) {
    auto ds = std::make_unique<memdata::MemDataset>("M");
    ds->add_field("ID", db::FieldType::Integer);
    ds->add_field("NAZIV", db::FieldType::VarChar, 10, 0, true);
    ds->open();
    for (int i = 1; i <= n; ++i) ds->append_record({i, QStringLiteral("v%1").arg(i)});
    ds->first();
    return ds;
}

TEST(DatasetTableModel, ViewAndCursorMoveTogetherAndRowChangesReachTheView) {
    test::RecordingUiGuard ui;
    auto ds = mem_rows(5);
    DatasetTableModel model(ds.get());
    QTableView view;
    view.setModel(&model);
    model.follow_selection(view.selectionModel());
    EXPECT_EQ(view.currentIndex().row(), 0);

    view.setCurrentIndex(model.index(3, 1));
    EXPECT_EQ(ds->position(), 3);
    ds->move_to(1);
    EXPECT_EQ(view.currentIndex().row(), 1);

    // Insert, cancel, append, post and delete keep the row count and the cells right.
    ASSERT_TRUE(ds->insert());
    EXPECT_EQ(model.rowCount(), 6);
    ds->cancel();
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "v2");
    ASSERT_TRUE(ds->append());
    ds->set_value("ID", 6);
    ds->set_value("NAZIV", "nov");
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.data(model.index(5, 1)).toString(), "nov");
    ds->move_to(2);
    ASSERT_TRUE(ds->delete_record());
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "v4");

    // A value the dataset refuses (a required field left empty) is shown, the edit stays.
    EXPECT_FALSE(model.setData(model.index(0, 1), QVariant()));
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ds->state(), db::EditState::Edit);
    model.cancel();
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "v1");

    ds.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.dataset(), nullptr);
}

// Toggles the check box of the cell with the space key, as the user would.
void press_space_on(QTableView& view, const QModelIndex& index) {
    view.setFocus();
    view.setCurrentIndex(index);
    QTest::keyClick(&view, Qt::Key_Space);
    QApplication::processEvents();
}

// The colour painted at the right end of the cell (clear of its text).
QColor painted_background(QTableView& view, const QModelIndex& index) {
    view.viewport()->update();
    QApplication::processEvents();
    const QImage image = view.viewport()->grab().toImage();
    const QRect r = view.visualRect(index);
    return image.pixelColor(r.right() - 3, r.center().y());
}

const QColor kMarked(200, 30, 40);

TEST_F(GridOnLiveTable, CallersColumnsCheckBoxesAndRowColoursOverALiveTable) {
    db_.exec("ALTER TABLE ART ADD AKTIVEN BOOLEAN");
    db_.exec("ALTER TABLE ART ADD ZNAK SMALLINT");
    db_.exec("UPDATE ART SET AKTIVEN = (MOD(SIFRA, 2) = 1), ZNAK = MOD(SIFRA, 2)");
    auto q = open_live("SELECT SIFRA, NAZIV, CENA, KOLICINA, AKTIVEN, ZNAK FROM ART ORDER BY SIFRA");
    ASSERT_TRUE(q);
    DatasetTableModel model(q.get());
    ASSERT_TRUE(model.set_columns({TableColumn::record_number(), TableColumn::value("naziv", "Naziv artikla"),
                                   TableColumn::value("SIFRA", "Šifra"), TableColumn::check("AKTIVEN", "Aktiven"),
                                   TableColumn::check("ZNAK", "Znak"), TableColumn::value("NAZIV", "Naziv še enkrat"),
                                   TableColumn::value("CENA")}));
    model.set_row_style_hook([](const db::Dataset& ds, int row) {
        RowStyle style;
        if (ds.rows()[static_cast<std::size_t>(row)][3].toInt() % 3 == 0) {
            style.background = kMarked;
            style.bold = true;
        }
        return style;
    });
    QTableView view;
    view.setModel(&model);
    model.follow_selection(view.selectionModel());
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const QStringList captions = {"Št.", "Naziv artikla", "Šifra", "Aktiven", "Znak", "Naziv še enkrat", "CENA"};
    ASSERT_EQ(model.columnCount(), captions.size());
    for (int c = 0; c < captions.size(); ++c) EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), captions[c]);
    EXPECT_EQ(model.data(model.index(4, 0)).toInt(), 5);  // the record number
    EXPECT_FALSE(model.flags(model.index(4, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.data(model.index(4, 1)).toString(), "Artikel 5");
    EXPECT_EQ(model.data(model.index(4, 5)).toString(), "Artikel 5");
    EXPECT_EQ(model.data(model.index(4, 2)).toString(), "5");
    EXPECT_EQ(model.data(model.index(0, 3), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(1, 3), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model.data(model.index(1, 4), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(model.data(model.index(0, 3)).toString().isEmpty());
    EXPECT_TRUE(model.flags(model.index(0, 3)) & Qt::ItemIsUserCheckable);

    // The hook's colour is painted (row 3 has KOLICINA 3), the row beside it is not.
    EXPECT_EQ(painted_background(view, model.index(2, 1)), kMarked);
    EXPECT_NE(painted_background(view, model.index(3, 1)), kMarked);
    EXPECT_TRUE(model.data(model.index(2, 1), Qt::FontRole).value<QFont>().bold());

    // A tick typed in the grid goes through the live dataset into the database.
    press_space_on(view, model.index(1, 3));
    EXPECT_EQ(model.data(model.index(1, 3), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(seen("SELECT AKTIVEN FROM ART WHERE SIFRA = 2").toBool(), true);
    press_space_on(view, model.index(0, 4));
    EXPECT_EQ(model.data(model.index(0, 4), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(seen("SELECT ZNAK FROM ART WHERE SIFRA = 1").toInt(), 0);
    press_space_on(view, model.index(0, 4));
    EXPECT_EQ(seen("SELECT ZNAK FROM ART WHERE SIFRA = 1").toInt(), 1);

    // An edit through one copy of a field shows in the other.
    type_into_cell(view, model.index(5, 1), "Preimenovan");
    EXPECT_EQ(model.data(model.index(5, 5)).toString(), "Preimenovan");
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 6").toString(), "Preimenovan");

    // Hidden and shown again; the view follows.
    model.set_column_hidden(1, true);
    EXPECT_EQ(model.columnCount(), captions.size() - 1);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Šifra");
    model.set_column_hidden(1, false);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Naziv artikla");

    // A field the dataset lacks is refused with its name; the columns stay.
    EXPECT_FALSE(model.set_columns({TableColumn::value("SIFRA"), TableColumn::value("NI_TAKEGA")}));
    EXPECT_TRUE(model.last_error().contains("NI_TAKEGA")) << model.last_error().toStdString();
    EXPECT_EQ(model.columnCount(), captions.size());
    EXPECT_TRUE(ui_->last_message().text.contains("NI_TAKEGA"));
}

TEST_F(GridOnLiveTable, ACheckBoxOnAReadOnlyQueryIsRefusedAndNothingChanges) {
    db_.exec("ALTER TABLE ART ADD AKTIVEN BOOLEAN");
    db_.exec("UPDATE ART SET AKTIVEN = FALSE");
    db::Query q;
    q.set_connection(&db_.connection());
    q.set_sql("SELECT SIFRA, AKTIVEN FROM ART ORDER BY SIFRA");
    q.open();
    DatasetTableModel model(&q);
    ASSERT_TRUE(model.set_columns({TableColumn::value("SIFRA"), TableColumn::check("AKTIVEN")}));
    const size_t before = ui_->messages().size();
    EXPECT_FALSE(model.setData(model.index(0, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model.last_error().isEmpty());
    EXPECT_EQ(ui_->messages().size(), before + 1);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(seen("SELECT AKTIVEN FROM ART WHERE SIFRA = 1").toBool(), false);

    model.set_read_only(true);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.setData(model.index(0, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.last_error(), "Podatki so samo za branje.");
}

TEST(DatasetTableModel, CallersColumnsCheckBoxesAndRowColoursOverAnInMemoryDataset) {
    test::RecordingUiGuard ui;
    memdata::MemDataset ds("M");
    ds.add_field("ID", db::FieldType::Integer);
    ds.add_field("NAZIV", db::FieldType::VarChar, 10);
    ds.add_field("IZBRAN", db::FieldType::Boolean);
    ds.add_field("OZNAKA", db::FieldType::VarChar, 1);
    ds.open();
    for (int i = 1; i <= 6; ++i)
        ds.append_record({i, QStringLiteral("v%1").arg(i), i == 2, i == 3 ? QStringLiteral("D") : QStringLiteral("N")});
    ds.first();

    DatasetTableModel model(&ds);
    EXPECT_EQ(model.columnCount(), 4);  // without a list: every field under its name
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "IZBRAN");
    model.set_caption(2, "Izbran");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Izbran");

    TableColumn oznaka = TableColumn::check("OZNAKA", "Označen");
    oznaka.checked_value = "D";
    oznaka.unchecked_value = "N";
    ASSERT_TRUE(model.set_columns({TableColumn::check("IZBRAN", "Izbran"), TableColumn::value("NAZIV"), oznaka,
                                   TableColumn::record_number("Zap.")}));
    model.set_row_style_hook([](const db::Dataset& d, int row) {
        RowStyle style;
        if (d.rows()[static_cast<std::size_t>(row)][2].toBool()) style.background = kMarked;
        style.text = Qt::darkBlue;
        return style;
    });
    QTableView view;
    view.setModel(&model);
    model.follow_selection(view.selectionModel());
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "Zap.");
    EXPECT_EQ(model.data(model.index(5, 3)).toInt(), 6);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(2, 2), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(3, 2), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model.data(model.index(4, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkBlue));
    EXPECT_EQ(painted_background(view, model.index(1, 1)), kMarked);
    EXPECT_NE(painted_background(view, model.index(4, 1)), kMarked);

    // Ticking row 5 writes true into the dataset, and the hook colours the row now.
    press_space_on(view, model.index(4, 0));
    EXPECT_EQ(ds.rows()[4][2].toBool(), true);
    view.setCurrentIndex(model.index(0, 1));
    EXPECT_EQ(painted_background(view, model.index(4, 1)), kMarked);
    // The text column writes its own values.
    press_space_on(view, model.index(3, 2));
    EXPECT_EQ(ds.rows()[3][3].toString(), "D");
    press_space_on(view, model.index(2, 2));
    EXPECT_EQ(ds.rows()[2][3].toString(), "N");
    EXPECT_TRUE(ui->messages().empty());

    // A read-only grid leaves the box alone.
    model.set_read_only(true);
    press_space_on(view, model.index(0, 0));
    EXPECT_EQ(ds.rows()[0][2].toBool(), false);
}

// A text too long for its field, typed into the grid: the box names the column by its
// caption, not by the table's field name, and the row keeps its value.
TEST(DatasetTableModel, ATooLongTextIsRefusedUnderTheColumnsCaption) {
    test::RecordingUiGuard ui;
    memdata::MemDataset ds("M");
    ds.add_field("ID", db::FieldType::Integer);
    ds.add_field("NAZIV", db::FieldType::VarChar, 10);
    ds.open();
    ds.append_record({1, QStringLiteral("kratko")});
    ds.first();
    DatasetTableModel model(&ds);
    ASSERT_TRUE(model.set_columns({TableColumn::value("ID"), TableColumn::value("NAZIV", "Naziv partnerja")}));
    QTableView view;
    view.setModel(&model);
    model.follow_selection(view.selectionModel());
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    type_into_cell(view, model.index(0, 1), QStringLiteral("predolgo besedilo"));
    ASSERT_FALSE(ui->messages().empty());
    const QString box = ui->messages().front().text;
    EXPECT_TRUE(box.contains(QString::fromUtf8("polje \"Naziv partnerja\" je predolgo"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("NAZIV"))) << box.toStdString();
    ds.cancel();
    EXPECT_EQ(ds.rows()[0][1].toString(), "kratko");
}

// Columns set narrower than their captions are widened to them; wider ones and hidden ones stay.
TEST(HeaderWidths, NoColumnStartsNarrowerThanItsCaption) {
    QStandardItemModel model(2, 4);
    model.setHorizontalHeaderLabels({"Vključene datoteke", "Številka", "WWWWWWWWWW", "Skrita"});
    QTableView grid;
    grid.setModel(&model);
    for (int c = 0; c < 4; ++c) grid.setColumnWidth(c, 12);
    grid.setColumnWidth(1, 600);
    grid.setColumnHidden(3, true);
    grid.show();
    fit_columns_to_headers(&grid);
    QHeaderView* header = grid.horizontalHeader();
    for (int c : {0, 2}) {
        EXPECT_GE(grid.columnWidth(c), header->sectionSizeHint(c)) << c;
        EXPECT_GE(grid.columnWidth(c), grid.fontMetrics().horizontalAdvance(model.headerData(c, Qt::Horizontal).toString()));
    }
    EXPECT_EQ(grid.columnWidth(1), 600);
    EXPECT_TRUE(grid.isColumnHidden(3));
}

// The label room the style gives a section's caption when the section is drawn "on" (a
// selected cell under it), and the width the caption takes there in bold.
struct HeaderRoom {
    int label = 0;
    int caption = 0;
};
HeaderRoom selected_header_room(QTableView& grid, int column) {
    QHeaderView* header = grid.horizontalHeader();
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.rect = QRect(0, 0, grid.columnWidth(column), header->height());
    opt.section = column;
    opt.text = grid.model()->headerData(column, Qt::Horizontal).toString();
    opt.state |= QStyle::State_On | QStyle::State_Horizontal;
    QFont bold = header->font();
    bold.setBold(true);
    return {header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header).width(),
            QFontMetrics(bold).horizontalAdvance(opt.text)};
}

// A selected row draws every caption in bold: its columns still show them whole, and
// columns fitted to their contents show the widest cell too, within the cap.
TEST(HeaderWidths, CaptionsStayWholeInBoldAndContentsFitUpToTheCap) {
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({"Vključene datoteke", "Ime kopije", "Pot"});
    model.setItem(0, 1, new QStandardItem("Kratko"));
    model.setItem(1, 2, new QStandardItem(QString(300, u'M')));
    QTableView grid;
    grid.setModel(&model);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int c = 0; c < 3; ++c) grid.setColumnWidth(c, 12);
    grid.show();
    grid.selectRow(0);
    fit_columns_to_headers(&grid);
    for (int c = 0; c < 3; ++c) {
        const HeaderRoom room = selected_header_room(grid, c);
        EXPECT_GE(room.label, room.caption) << c;
    }
    const int cap = 200;
    fit_columns_to_contents(&grid, cap);
    EXPECT_GE(grid.columnWidth(1), static_cast<QAbstractItemView&>(grid).sizeHintForColumn(1));
    EXPECT_EQ(grid.columnWidth(2), std::max(cap, header_width_needed(grid.horizontalHeader(), 2)));
    for (int c = 0; c < 3; ++c) {
        const HeaderRoom room = selected_header_room(grid, c);
        EXPECT_GE(room.label, room.caption) << c;
    }
}

}  // namespace
}  // namespace zeter
