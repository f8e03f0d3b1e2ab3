/*
 * Sorts a control into a ControlKind by a chain of type tests in which the first match wins, and
 * answers from that kind whether Enter or the arrows move the focus. Cell editors are recognised
 * through the view that hosts them, which in turn depends on the grid kind. Grid kind, Tag and
 * HelpContext are stored as dynamic properties on the objects themselves, so nothing is kept here
 * and nothing needs cleaning up.
 */
#include "forms/base/control_kind.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTextEdit>
#include <QVariant>

namespace zeter {

namespace {

const char* const grid_kind_property = "grid_kind";

bool is_combo_or_spin(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

}  // namespace

QWidget* focused_in(QWidget* form) {
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == form->window() ? focus : nullptr;
}

void set_grid_kind(QAbstractItemView* view, GridKind kind) {
    if (view)
        view->setProperty(grid_kind_property, static_cast<int>(kind));
}

std::optional<GridKind> grid_kind(const QAbstractItemView* view) {
    if (!view)
        return std::nullopt;
    // A declared kind wins over the type test below: a QTableView marked Ctrl reads as Ctrl, and a
    // view of another class counts as a grid once it is marked.
    const QVariant declared = view->property(grid_kind_property);
    if (declared.isValid())
        return static_cast<GridKind>(declared.toInt());
    if (qobject_cast<const QTableView*>(view))
        return GridKind::Db;
    return std::nullopt;
}

QAbstractItemView* grid_of_cell_editor(const QWidget* control) {
    if (!control || !control->parentWidget())
        return nullptr;
    // A cell editor lives on the view's viewport.
    auto* view = qobject_cast<QAbstractItemView*>(control->parentWidget()->parentWidget());
    if (view && view->viewport() == control->parentWidget() && grid_kind(view))
        return view;
    return nullptr;
}

ControlKind control_kind(const QWidget* control) {
    if (!control)
        return ControlKind::Other;
    // Tested before the types below, because an editor may itself be a combo box or a text edit
    // and would otherwise be sorted by its own class.
    if (QAbstractItemView* grid = grid_of_cell_editor(control))
        return grid_kind(grid) == GridKind::Ctrl ? ControlKind::CtrlCellEditor : ControlKind::CellEditor;
    if (qobject_cast<const QPlainTextEdit*>(control))
        return ControlKind::Memo;
    if (qobject_cast<const QTextEdit*>(control))
        return ControlKind::RichEdit;
    // Check boxes and radio buttons derive from QAbstractButton too; left out here, they end as
    // Other, so Enter and the arrows move on from them.
    if (qobject_cast<const QAbstractButton*>(control) && !qobject_cast<const QCheckBox*>(control) &&
        !qobject_cast<const QRadioButton*>(control))
        return ControlKind::Button;
    if (auto* view = qobject_cast<const QAbstractItemView*>(control)) {
        const std::optional<GridKind> kind = grid_kind(view);
        if (!kind)
            return ControlKind::ListBox;
        switch (*kind) {
        case GridKind::Db: return ControlKind::DbGrid;
        case GridKind::Ctrl: return ControlKind::CtrlGrid;
        case GridKind::Cx: return ControlKind::CxGrid;
        }
    }
    // The line edit inside an editable combo box or a spin box is its child, so the parent is
    // tested as well; qobject_cast takes a null parent.
    if (is_combo_or_spin(control) || is_combo_or_spin(control->parentWidget()))
        return ControlKind::ComboOrSpin;
    return ControlKind::Other;
}

bool enter_moves_focus(ControlKind kind) {
    switch (kind) {
    case ControlKind::Other:
    case ControlKind::ListBox:
    case ControlKind::ComboOrSpin:
        return true;
    default:
        return false;
    }
}

bool arrows_move_focus(ControlKind kind, FormKind form) {
    switch (kind) {
    case ControlKind::Other:
        return true;
    case ControlKind::ListBox:
    case ControlKind::ComboOrSpin:
        return form == FormKind::Prazna;
    default:
        return false;
    }
}

int control_tag(const QObject* control) { return control ? control->property("Tag").toInt() : 0; }
void set_control_tag(QObject* control, int tag) {
    if (control)
        control->setProperty("Tag", tag);
}

int help_context(const QObject* control) { return control ? control->property("HelpContext").toInt() : 0; }
void set_help_context(QObject* control, int topic) {
    if (control)
        control->setProperty("HelpContext", topic);
}

}  // namespace zeter
