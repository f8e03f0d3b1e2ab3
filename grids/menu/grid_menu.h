#pragma once
// The grid menu as the three handlers build it: the items in order (name, caption, mark,
// enabled), made into a QMenu whose items carry their names, and the registration points
// of the commands that other parts of the grid settings fill (colouring rules, their
// legend, extra columns).

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QAbstractItemView;
class QMenu;
class QWidget;

namespace zeter::grids {

struct GridMenuItem {
    QString name;     // "N0", "N3", "N_A", "GR" ...; empty: a separator
    QString caption;
    bool checked = false;
    bool enabled = true;
    QStringList sub_items;  // "BL": one caption per rule
};

// A QMenu of the items; a click calls on_click with the item's name. The items' object
// names are their names; captions keep their own "&".
QMenu* make_grid_menu(QWidget* parent, const std::vector<GridMenuItem>& items,
                      std::function<void(const QString&)> on_click);

// The slot items of a menu: "N0", then each named slot. cx numbering: 10 and more
// without "&".
void add_slot_items(std::vector<GridMenuItem>& items, const QString* names, int slot_count, int current);
// The slot a slot item loads: database and typed grids take the one digit after "N"; cx
// grids take "N_A" as -1, else the number after "N" (up to two digits, not a number 0).
// None for the other items.
std::optional<int> slot_of_menu_item(const QString& name, bool cx);

// Program parameters are there (the colouring, extra-column, print, export and quick-view
// items need them), and the colouring switch BARVANJE_GRIDOV.
bool program_parameters_available();
bool grid_colouring_on();

// Where the menu pops up: the form's left + the grid's left + 4, the form's top + the
// grid's top + its height - items x (font size + 6).
void pop_up_grid_menu(QMenu* menu, QWidget* form, QAbstractItemView* grid, int item_count);

// What a grid's colouring and extra-column commands need to know of it.
struct GridCommandTarget {
    QWidget* form = nullptr;
    QAbstractItemView* grid = nullptr;
    QString layout_key;
    QString form_key;
    QString grid_key;
    bool cx = false;
};

struct GridMenuPoints {
    // "BA": the list of the grid's colouring rules.
    std::function<void(const GridCommandTarget&)> colour_rules;
    // "BL": the names of the grid's rules; none when the rule cache is missing (then the
    // menu is not shown).
    std::function<std::optional<QStringList>(const GridCommandTarget&)> colour_legend;
    // "GP": the list of the grid's extra columns.
    std::function<void(const GridCommandTarget&)> extra_columns;
};
GridMenuPoints& grid_menu_points();

// Runs the point or shows the "not available" text.
void open_colour_rules(const GridCommandTarget& target);
void open_extra_columns(const GridCommandTarget& target);

// Adds "BA"/"BL" (when the colouring switch is on) and "GP" (with parameters); false when
// the legend's cache is missing and the menu is not to be shown.
bool add_parameter_items(std::vector<GridMenuItem>& items, const GridCommandTarget& target);

}  // namespace zeter::grids
