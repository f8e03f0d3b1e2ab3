#pragma once
// The command panel of the user administration windows: a top row for the view and
// grouping buttons, the grid's place, and two rows of command buttons below it, each
// button the face of a window action with its shortcut.

#include <QString>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QBoxLayout;
class QHBoxLayout;
class QModelIndex;
class QPushButton;
class QTreeView;
class QVBoxLayout;
class QWidget;

namespace zeter {

struct PanelCommand {
    const char* name;     // the action's object name "actX"; its button is "btnX"
    const char* caption;  // UTF-8
    const char* keys;     // the shortcut within the window ("F2", "Alt+F2"); empty: none
    std::function<void()> run;
    int row;  // the button's row, 1 or 2; 0: an action without a button
};

struct CommandPanel {
    QVBoxLayout* column = nullptr;  // the top row, the grid's place, the command rows
    QHBoxLayout* top = nullptr;
    QWidget* commands = nullptr;  // "pnlCommands", holding the two rows
    QHBoxLayout* row1 = nullptr;
    QHBoxLayout* row2 = nullptr;
};

// The layout of `panel`; the caller fills the top row, then calls finish_command_panel.
CommandPanel begin_command_panel(QWidget* panel);
// The grid's place (a stretch the grid takes when it is made) and the command rows.
void finish_command_panel(CommandPanel& panel);

// A button of the window that never takes the focus (the grid keeps it).
QPushButton* add_panel_button(QWidget* window, QBoxLayout* layout, const QString& name, const QString& caption,
                              std::function<void()> clicked);

// The actions of the window in the given order, each with its button on its row; the
// buttons follow the actions' captions. A category (when not empty) marks the actions.
void add_panel_commands(QWidget* window, const CommandPanel& panel, const std::vector<PanelCommand>& commands,
                        const QString& category = {});

// The users grid of an administration window: the shared grid view "cxGrid1DBTableView1" of
// the form, or a flat tree view without the grid library; read-only, one whole row selected.
QAbstractItemView* make_users_grid(QWidget* parent, QAbstractItemModel* model, const QString& form_name);
// The users grid as a tree view; null for another kind of view.
QTreeView* tree_of(QAbstractItemView* view);
// The index is on a group row (one with children), not on a data row.
bool is_group_row(const QModelIndex& index);
// The widths the columns need for their headers and their shown data rows (with their
// indent in the tree's column), in one walk over the rows; group rows draw their text
// across the row and do not count.
std::vector<int> data_rows_widths(QTreeView* tree, const std::vector<int>& columns);

}  // namespace zeter
