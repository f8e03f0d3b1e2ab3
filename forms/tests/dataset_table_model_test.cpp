// The grid model over datasets: on-demand fetching of a large live query, edits typed
// into a QTableView posted through the dataset, conflicts shown with the edit kept, and
// the view's current row following the cursor (and back) over an in-memory dataset.
#include "forms/binding/dataset_table_model.h"

#include "core/memdata/mem_dataset.h"
#include "key_typing.h"
#include "live_table_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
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

}  // namespace
}  // namespace zeter
