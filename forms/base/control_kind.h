#pragma once
// What the base forms need to know of a control: its kind for the key rules, its Tag
// and HelpContext (dynamic properties of the same names), and the kind of a grid.

#include <optional>

class QAbstractItemView;
class QObject;
class QWidget;

namespace zeter {

// The three grid kinds the grid-settings handlers serve. A QTableView is a database
// grid unless it declares itself otherwise with set_grid_kind.
enum class GridKind { Db, Ctrl, Cx };

void set_grid_kind(QAbstractItemView* view, GridKind kind);
// The kind of a grid; none for item views that are lists (list and tree views).
std::optional<GridKind> grid_kind(const QAbstractItemView* view);

enum class ControlKind {
    Other,           // edits, check boxes ...: Enter and arrows move the focus
    Memo,            // QPlainTextEdit
    RichEdit,        // QTextEdit
    Button,          // push and tool buttons
    DbGrid,
    CtrlGrid,
    CxGrid,
    CellEditor,      // the editor of a cell in a database or cx grid
    CtrlCellEditor,  // the editor of a cell in a typed string grid
    ListBox,         // list and tree views
    ComboOrSpin,     // drop-down lists and spin boxes (and their inner edits)
};

ControlKind control_kind(const QWidget* control);

// The focused control when it belongs to the form's window; none otherwise.
QWidget* focused_in(QWidget* form);

// The grid whose cell editor the control is; none for other controls.
QAbstractItemView* grid_of_cell_editor(const QWidget* control);

// Which of the two base forms applies its rules.
enum class FormKind { Prazna, PraznaCel };

// Enter moves the focus to the next tab stop (cell editors move the grid instead).
bool enter_moves_focus(ControlKind kind);
// Up and Down move the focus to the previous and next tab stop.
bool arrows_move_focus(ControlKind kind, FormKind form);

// Tag of a control: 0 unless set. -99 and -100 steer the scaler; a negative Tag keeps
// a control out of the data-source binding.
int control_tag(const QObject* control);
void set_control_tag(QObject* control, int tag);

// Help topic of a label; above 0 the base forms make the label a help link.
int help_context(const QObject* control);
void set_help_context(QObject* control, int topic);

}  // namespace zeter
