#pragma once
// The grids of the backup copy forms: read-only string grids whose current row stands
// out (the current cell blue with white text, the rest of the row silver with black).

#include <QStringList>

#include <vector>

class QWidget;

namespace zeter {

class TVCtrlGrid;

// Columns with their headers and type letters, whole rows chosen, no editing.
void setup_copy_grid(TVCtrlGrid* grid, const QStringList& headers, const QString& types);

// Sets the rows' texts; at least one (empty) row stays. The columns widen to their
// captions and texts.
void fill_copy_grid(TVCtrlGrid* grid, const std::vector<QStringList>& rows);

// The width the grid needs to show all its columns.
int copy_grid_width(const TVCtrlGrid* grid);
// The form as wide as its grid needs, at least `least`, within the screen's work area.
void fit_copy_form_width(QWidget* form, const TVCtrlGrid* grid, int least);

// The text of a cell of the current row (column 0-based); empty when there is none.
QString current_cell(const TVCtrlGrid* grid, int column);

}  // namespace zeter
