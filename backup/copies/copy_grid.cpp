/*
 * Sets up, fills and sizes string grids that mark their current row. The marking has two sources:
 * the background is worked out in a callback from the current cell, while the text colour is
 * stored in the items and has to be rewritten when the current cell moves or the texts are filled.
 * setup_copy_grid comes first, since filling and measuring work on the columns it creates; the
 * form width is then derived from the filled grid.
 */
#include "backup/copies/copy_grid.h"

#include "forms/binding/header_widths.h"
#include "forms/controls/vctrl_grid.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace zeter {

namespace {

// The text colours of the current row; the background comes from OnGetCellParams.
void colour_row(TVCtrlGrid* grid, int row) {
    // The row is -1 when the grid has no current cell.
    if (row < 0 || row >= grid->rowCount()) return;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (QTableWidgetItem* item = grid->item(row, c))
            item->setForeground(c == grid->currentColumn() ? QColor(255, 255, 255) : QColor(0, 0, 0));
}

}  // namespace

void setup_copy_grid(TVCtrlGrid* grid, const QStringList& headers, const QString& types) {
    grid->setColumnCount(int(headers.size()));
    grid->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < headers.size() && c < types.size(); ++c) grid->setColTypes(c, types[c]);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    fit_columns_to_headers(grid);
    grid->OnGetCellParams = [grid](int col, int row, QFont&, QColor& background) {
        if (row != grid->currentRow()) return;
        background = col == grid->currentColumn() ? QColor(0, 0, 255) : QColor(192, 192, 192);
    };
    QObject::connect(grid, &QTableWidget::currentCellChanged, grid, [grid](int row, int, int old_row, int) {
        // The old row goes black before the new one is coloured: on a move inside one row both are
        // the same, and the reverse order would wipe out the white text. The old row may also be
        // gone after the grid shrank.
        if (old_row >= 0 && old_row < grid->rowCount())
            for (int c = 0; c < grid->columnCount(); ++c)
                if (QTableWidgetItem* item = grid->item(old_row, c)) item->setForeground(QColor(0, 0, 0));
        colour_row(grid, row);
    });
}

void fill_copy_grid(TVCtrlGrid* grid, const std::vector<QStringList>& rows) {
    const int current = grid->currentRow();
    grid->setRowCount(std::max(1, int(rows.size())));
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString text = r < int(rows.size()) ? rows[r].value(c) : QString();
            if (QTableWidgetItem* item = grid->item(r, c))
                item->setText(text);
            else
                grid->setItem(r, c, new QTableWidgetItem(text));
        }
    // Keeps the former row where it can: with row 5 current and 3 rows left the clamp gives 2, and
    // with no current row -1 becomes 0.
    grid->setCurrentCell(std::clamp(current, 0, grid->rowCount() - 1), std::max(0, grid->currentColumn()));
    // Called directly because setCurrentCell sends no signal when the cell stays the same, and
    // newly created items have no colour yet.
    colour_row(grid, grid->currentRow());
    // Every column as wide as its caption and its texts; a very long path stops at half
    // the screen and the grid scrolls.
    const QScreen* screen = grid->screen() ? grid->screen() : QGuiApplication::primaryScreen();
    fit_columns_to_contents(grid, screen ? screen->availableGeometry().width() / 2 : 0);
    grid->viewport()->update();
}

int copy_grid_width(const TVCtrlGrid* grid) {
    int width = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    const QHeaderView* header = grid->horizontalHeader();
    const int last = grid->columnCount() - 1;
    for (int c = 0; c <= last; ++c) {
        if (grid->isColumnHidden(c)) continue;
        // The stretching last column is as wide as the window makes it: count what it needs.
        width += c == last && header->stretchLastSection()
                     ? std::max(static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(c),
                                header_width_needed(header, c))
                     : grid->columnWidth(c);
    }
    return width;
}

void fit_copy_form_width(QWidget* form, const TVCtrlGrid* grid, int least) {
    const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    const int most = screen ? screen->availableGeometry().width() * 9 / 10 : 1024;
    const QMargins m = form->layout() ? form->layout()->contentsMargins() : QMargins();
    const int wanted = copy_grid_width(grid) + m.left() + m.right();
    // The inner min keeps the lower bound from passing the upper one, as std::clamp requires. On a
    // work area 1000 pixels wide most is 900, so a least of 950 counts as 900.
    form->resize(std::clamp(wanted, std::min(least, most), most), form->height());
}

QString current_cell(const TVCtrlGrid* grid, int column) {
    // Without a current row item() is asked for row -1 and returns null, which ends as an empty
    // text.
    const QTableWidgetItem* item = grid->item(grid->currentRow(), column);
    return item ? item->text() : QString();
}

}  // namespace zeter
