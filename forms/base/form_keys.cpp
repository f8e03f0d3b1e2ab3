#include "forms/base/form_keys.h"

#include "forms/base/form_grids.h"
#include "forms/interfaces/form_hooks.h"
#include "forms/keys/vc_key.h"

#include <QAbstractItemView>
#include <QWidget>

#include <algorithm>

namespace zeter {

namespace {

// The next (or previous) tab stop after the focused control, as Tab would go.
void move_focus(QWidget* focus, bool next) {
    QWidget* w = focus;
    for (int guard = 0; guard < 1000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == focus)
            return;
        if (w->isVisibleTo(focus->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            w->window() == focus->window() && !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

}  // namespace

void FormKeys::enter(quint16& key) {
    QWidget* focus = focused_in(form_);
    if (!focus)
        return;
    const ControlKind kind = control_kind(focus);
    if (kind == ControlKind::CellEditor) {
        // Enter in a cell editor moves the grid to the next record.
        QAbstractItemView* grid = grid_of_cell_editor(focus);
        const QModelIndex current = grid->currentIndex();
        const QModelIndex below = current.sibling(current.row() + 1, current.column());
        if (below.isValid()) {
            grid->setCurrentIndex(below);
            key = 0;
        }
        return;
    }
    if (!enter_moves_focus(kind))
        return;
    key = 0;
    move_focus(focus, true);
}

// Up and Down move the focus where the control and the form let arrows do it.
void FormKeys::arrow(quint16& key, bool next) {
    QWidget* focus = focused_in(form_);
    if (!focus || !arrows_move_focus(control_kind(focus), kind_))
        return;
    key = 0;
    move_focus(focus, next);
}

// Home and End in a grid: the first or last record, in the current column.
void FormKeys::grid_end(quint16& key, bool last) {
    QWidget* focus = focused_in(form_);
    if (!focus || control_kind(focus) != ControlKind::DbGrid)
        return;
    auto* grid = static_cast<QAbstractItemView*>(focus);
    if (QAbstractItemModel* model = grid->model(); model && model->rowCount() > 0)
        grid->setCurrentIndex(model->index(last ? model->rowCount() - 1 : 0, std::max(grid->currentIndex().column(), 0)));
    key = 0;
}

void FormKeys::f12(Qt::KeyboardModifiers shift) {
    shift = shift_state(shift);
    if (shift == Qt::ShiftModifier) {
        if (const auto& calculator = form_hooks().show_calculator)
            calculator(form_);
        return;
    }
    if (shift == Qt::ControlModifier) {
        if (const auto& calendar = form_hooks().show_calendar)
            calendar(form_);
        return;
    }
    // Ctrl+Shift+F12 as well: a Linux desktop takes Ctrl+Alt+F12 for its text consoles.
    const bool menu =
        shift == (Qt::ControlModifier | Qt::AltModifier) || shift == (Qt::ControlModifier | Qt::ShiftModifier);
    if (menu || shift == Qt::AltModifier)
        grids_.f12(menu);
}

}  // namespace zeter
