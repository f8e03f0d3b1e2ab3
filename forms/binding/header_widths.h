#pragma once
// Column widths of a grid: no column narrower than its header's text, nor than its
// contents where asked. A header that highlights its sections draws the caption of a
// section with a selected cell in bold (the style's "on" state), so the caption is
// measured at that font too: a selected row must not cut it.

class QHeaderView;
class QTableView;

namespace zeter {

// The width the header's section needs to show its caption whole, at the bold font when
// the header highlights selected sections.
int header_width_needed(const QHeaderView* header, int section);

// Widens every visible column that is narrower than its header needs; wider ones stay.
void fit_columns_to_headers(QTableView* grid);

// Widens every visible column to its header and to its contents (the view's size hint
// of the column, at most max_content_width pixels when that is above 0); wider ones stay.
void fit_columns_to_contents(QTableView* grid, int max_content_width = 0);

}  // namespace zeter
