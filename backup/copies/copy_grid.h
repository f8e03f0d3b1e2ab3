#pragma once
// The grids of the backup copy forms: read-only string grids whose current row stands
// out (the current cell blue with white text, the rest of the row silver with black).

#include <QStringList>

#include <vector>

namespace zeter {

class TVCtrlGrid;

// Columns with their headers and type letters, whole rows chosen, no editing.
void setup_copy_grid(TVCtrlGrid* grid, const QStringList& headers, const QString& types);

// Sets the rows' texts; at least one (empty) row stays.
void fill_copy_grid(TVCtrlGrid* grid, const std::vector<QStringList>& rows);

// The text of a cell of the current row (column 0-based); empty when there is none.
QString current_cell(const TVCtrlGrid* grid, int column);

}  // namespace zeter
