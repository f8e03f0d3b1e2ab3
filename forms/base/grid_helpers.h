#pragma once
// Helpers for the grids of a form: the cx grid around the focused control and the grid
// mode of a view (no user sorting or filtering while the data comes in pages).

class QAbstractItemView;
class QTableView;
class QWidget;

namespace zeter {

// The cx grid that is the form's focused control or one of its three nearest
// ancestors; none otherwise (also without a focused control).
QAbstractItemView* grid_of_active_control(QWidget* form);

// Grid mode on: sorting by the user off, the filter of a sorting proxy cleared.
void grid_mode_on(QTableView* view);
// Grid mode off: sorting by the user on again (the filter stays empty).
void grid_mode_off(QTableView* view);
bool in_grid_mode(const QTableView* view);

}  // namespace zeter
