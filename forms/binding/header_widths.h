#pragma once
// Column widths of a grid at start: no column narrower than its header's text.

class QTableView;

namespace zeter {

// Widens every visible column that is narrower than its header needs; wider ones stay.
void fit_columns_to_headers(QTableView* grid);

}  // namespace zeter
