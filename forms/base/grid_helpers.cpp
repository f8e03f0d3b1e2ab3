/*
 * Finds the cx grid that holds the focus and switches a view's grid mode, which is remembered as a
 * property on the view itself.
 */
#include "forms/base/grid_helpers.h"

#include "forms/base/control_kind.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTableView>

namespace zeter {

QAbstractItemView* grid_of_active_control(QWidget* form) {
    if (!form)
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    // The focus may be in another window of the program, whose grid must not be returned.
    if (!focus || focus->window() != form->window())
        return nullptr;
    QWidget* w = focus;
    // The climb is needed because a cell editor has the focus itself: its parent is the viewport
    // (level 1) and the grid follows at level 2.
    for (int level = 0; level <= 3 && w; ++level, w = w->parentWidget()) {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if (view && grid_kind(view) == GridKind::Cx)
            return view;
    }
    return nullptr;
}

void grid_mode_on(QTableView* view) {
    if (!view)
        return;
    view->setSortingEnabled(false);
    // With any other model there is no filter to clear.
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(view->model()))
        proxy->setFilterRegularExpression(QRegularExpression());
    view->setProperty("grid_mode", true);
}

void grid_mode_off(QTableView* view) {
    if (!view)
        return;
    view->setSortingEnabled(true);
    view->setProperty("grid_mode", false);
}

bool in_grid_mode(const QTableView* view) { return view && view->property("grid_mode").toBool(); }

}  // namespace zeter
