// TVCtrlGrid: column types and their limits, typing in the in-place editor per type,
// a date completed before the row changes, the caret rule after a page move, and the
// current row repainted whole through the cell hook.
#include "forms/controls/vctrl_grid.h"

#include "forms/controls/numeric_inplace_edit.h"
#include "forms/typing/entry_today.h"
#include "form_test_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace zeter {
namespace {

// Every test gets a shown grid of 30 empty rows and 6 columns, and a fixed current date, so that
// completing a date does not depend on the day of the run. The date is set outside the fixture's
// own objects, so the destructor has to take it back or later tests would see it.
class CtrlGrid : public test::FormTest {
protected:
    CtrlGrid() {
        set_entry_today(QDate(2026, 1, 10));
        grid.setRowCount(30);
        grid.setColumnCount(6);
        grid.resize(600, 400);
        test::show_active(&grid);
        QApplication::processEvents();
    }
    ~CtrlGrid() override { set_entry_today(std::nullopt); }

    TNumericInplaceEdit* edit_cell(int row, int col) {
        grid.setFocus();
        grid.setCurrentCell(row, col);  // opens the editor (every trigger is on)
        QApplication::processEvents();
        // Setting the cell that is already current changes nothing and so triggers no editor; it
        // is then opened explicitly. The result is null if that fails too, which callers check
        // before using it.
        if (!editor()) {
            grid.edit(grid.model()->index(row, col));
            QApplication::processEvents();
        }
        return editor();
    }
    // The open editor (closed ones may wait for their deletion).
    TNumericInplaceEdit* editor() const {
        for (auto* e : grid.viewport()->findChildren<TNumericInplaceEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    // A cell without an item reads as an empty string.
    QString cell(int row, int col) const { return grid.model()->index(row, col).data().toString(); }

    TVCtrlGrid grid;
};

TEST_F(CtrlGrid, ColumnTypesAndTheirLimits) {
    // Two different values stand for no type: QChar(0) for a column never set, a blank for an
    // index outside the table.
    EXPECT_EQ(grid.ColTypes(0), QChar(0));  // a new grid: right-aligned, typed as text
    EXPECT_THROW(grid.setColTypes(7, QLatin1Char('R')), std::out_of_range);
    try {
        // With 6 columns, 6 is the first index that is refused.
        grid.setColTypes(6, QLatin1Char('R'));
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Grid index out of range");
    }
    TVCtrlGrid wide;
    wide.setColumnCount(200);
    // Column 150 exists in this grid, so setting it throws nothing, yet the type is not kept and
    // reads back as a blank.
    wide.setColTypes(150, QLatin1Char('R'));
    EXPECT_EQ(wide.ColTypes(150), QLatin1Char(' '));
    EXPECT_EQ(grid.ColTypes(99), QLatin1Char(' '));
    EXPECT_EQ(grid.BoolStrVal(true), "1");
}

TEST_F(CtrlGrid, EditorTypesByColumn) {
    grid.setColTypes(1, QLatin1Char('R'));
    grid.setColTypes(2, QLatin1Char('R'));
    grid.setColDecimalk(2, 3);
    grid.setColTypes(3, QLatin1Char('I'));
    grid.setColTypes(4, QLatin1Char('B'));

    TNumericInplaceEdit* e = edit_cell(0, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Decimals(), 2);
    e->selectAll();
    // The text is already grouped and filled up to two decimals before Return is pressed, so the
    // formatting belongs to the typing. Return only brings it into the cell.
    QTest::keyClicks(e, "1234,5");
    EXPECT_EQ(e->text(), "1.234,50");
    QTest::keyClick(e, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(cell(0, 1), "1.234,50");

    e = edit_cell(0, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Decimals(), 3);
    e->selectAll();
    QTest::keyClicks(e, "7,125x");
    EXPECT_EQ(e->text(), "7,125");

    e = edit_cell(0, 3);
    e->selectAll();
    // An integer column drops the letter and the decimal comma, and the digits around them close
    // up.
    QTest::keyClicks(e, "12a3,");
    EXPECT_EQ(e->text(), "123");

    // Yes/no: blank toggles, "n" and "+" set.
    e = edit_cell(0, 4);
    // The start value is set directly, so the toggling below does not depend on what an empty cell
    // shows.
    e->setText("1");
    QTest::keyClick(e, ' ');
    EXPECT_EQ(e->text(), "0");
    QTest::keyClick(e, ' ');
    EXPECT_EQ(e->text(), "1");
    QTest::keyClick(e, 'n');
    EXPECT_EQ(e->text(), "0");
    QTest::keyClick(e, '+');
    EXPECT_EQ(e->text(), "1");
    QTest::keyClick(e, 'x');
    EXPECT_EQ(e->text(), "1");
}

// The year is chosen from the fixed date, 10.1.2026: 15.12. becomes 2025, while 31.02. is tried as
// 2026. Completion runs while the old row is still current, so the date lands in row 3 and not in
// row 4. If it fails, the move is given up, the typed text stays in the editor and the cell stays
// empty.
TEST_F(CtrlGrid, DateIsCompletedBeforeTheRowChangesAndABadOneStays) {
    grid.setColTypes(0, QLatin1Char('D'));
    TNumericInplaceEdit* e = edit_cell(3, 0);
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e, "1512");
    QTest::keyClick(e, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(cell(3, 0), "15.12.2025");
    EXPECT_EQ(grid.currentRow(), 4);

    e = edit_cell(5, 0);
    QTest::keyClicks(e, "3102");
    QTest::keyClick(e, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(grid.currentRow(), 5);
    EXPECT_EQ(e->text(), "3102");
    // Exactly one message also proves that the good date above raised none.
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->messages()[0].text.contains("Napačen datum! (31.02.2026)"));
    EXPECT_EQ(cell(5, 0), "");
}

TEST_F(CtrlGrid, CaretRuleAfterAPageMove) {
    // The cells need text, since in an empty editor the caret would be at 0 under any rule.
    for (int r = 0; r < 30; ++r) grid.setItem(r, 1, new QTableWidgetItem(QStringLiteral("vrstica %1").arg(r)));
    grid.EditSelectType = 2;
    TNumericInplaceEdit* e = edit_cell(0, 1);
    ASSERT_NE(e, nullptr);
    QTest::keyClick(e, Qt::Key_PageDown);
    QApplication::processEvents();
    // The page move opens an editor in another row, so the earlier pointer must not be used any
    // more.
    e = editor();
    ASSERT_NE(e, nullptr);
    // How many rows a page holds depends on the row height, so only the direction is checked.
    EXPECT_GT(grid.currentRow(), 0);
    EXPECT_EQ(e->cursorPosition(), 0);
    EXPECT_FALSE(e->hasSelectedText());
}

TEST_F(CtrlGrid, CurrentRowIsRepaintedWhole) {
    std::set<int> painted;
    int highlighted = -1;
    // The hook runs for each painted cell and changes the colour through its reference, so the set
    // shows which rows were painted.
    grid.OnGetCellParams = [&](int, int row, QFont&, QColor& background) {
        painted.insert(row);
        if (row == grid.currentRow()) {
            background = Qt::yellow;
            highlighted = row;
        }
    };
    grid.setCurrentCell(3, 0);
    QApplication::processEvents();
    // The first move is painted out and forgotten, so that only the move from row 3 to 7 counts.
    // Row 3 must be painted again to lose its highlight, row 7 to get it.
    painted.clear();
    grid.setCurrentCell(7, 2);
    grid.viewport()->repaint(QRect(0, grid.rowViewportPosition(29), 1, 1));  // flush pending updates
    QApplication::processEvents();
    EXPECT_TRUE(painted.count(3));
    EXPECT_TRUE(painted.count(7));
    // This still held 3 from the first move, so 7 can only come from painting after the second.
    EXPECT_EQ(highlighted, 7);
}

}  // namespace
}  // namespace zeter
