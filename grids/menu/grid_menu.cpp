/*
 * Turns a list of menu items into a QMenu, maps a clicked slot item back to its slot number, and
 * places the menu over the grid. Each item's name travels as the action's object name and is what
 * on_click receives. The colouring and extra-column commands run through functions held in one
 * shared GridMenuPoints object; a command whose function is unset shows an error instead.
 */
#include "grids/menu/grid_menu.h"

#include "core/registration/registration_points.h"
#include "core/settings/program_parameters.h"
#include "core/ui/messages.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QWidget>

namespace zeter::grids {

namespace {

// The lambdas look at the points when they are called, so a point filled after start-up is seen as
// well.
[[maybe_unused]] const bool g_enrolled[] = {
    enrol_registration_point("grid_menu.colour_rules", [] { return bool(grid_menu_points().colour_rules); }),
    enrol_registration_point("grid_menu.colour_legend", [] { return bool(grid_menu_points().colour_legend); }),
    enrol_registration_point("grid_menu.extra_columns", [] { return bool(grid_menu_points().extra_columns); }),
};

}  // namespace

QMenu* make_grid_menu(QWidget* parent, const std::vector<GridMenuItem>& items,
                      std::function<void(const QString&)> on_click) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("grid_menu"));
    for (const GridMenuItem& item : items) {
        if (item.name.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* a = nullptr;
        // An item with sub-items becomes a submenu. Neither it nor its entries are connected, so
        // clicking them does not reach on_click.
        if (!item.sub_items.isEmpty()) {
            QMenu* sub = menu->addMenu(item.caption);
            for (const QString& s : item.sub_items)
                sub->addAction(s);
            a = sub->menuAction();
        } else {
            a = menu->addAction(item.caption);
            const QString name = item.name;
            QObject::connect(a, &QAction::triggered, menu, [on_click, name] { on_click(name); });
        }
        a->setObjectName(item.name);
        // Just the marked item is made checkable.
        a->setCheckable(item.checked);
        a->setChecked(item.checked);
        a->setEnabled(item.enabled);
    }
    return menu;
}

void add_slot_items(std::vector<GridMenuItem>& items, const QString* names, int slot_count, int current) {
    // Slots count from 1, so names needs slot_count + 1 entries and names[0] is not read. Slot 3
    // named X gives "&3. X", slot 10 gives "10. X".
    for (int n = 1; n <= slot_count; ++n) {
        const QString& name = names[n];
        if (name.isEmpty())
            continue;
        const QString caption = (n < 10 ? QStringLiteral("&%1. ") : QStringLiteral("%1. ")).arg(n) + name;
        items.push_back({QStringLiteral("N%1").arg(n), caption, current == n, true, {}});
    }
}

std::optional<int> slot_of_menu_item(const QString& name, bool cx) {
    if (!name.startsWith(QLatin1Char('N')))
        return std::nullopt;
    // "N12" yields 1 here, but 12 for a cx grid below.
    if (!cx)
        return name.size() >= 2 && name.at(1).isDigit() ? std::optional<int>(name.at(1).digitValue()) : std::nullopt;
    if (name == QLatin1String("N_A"))
        return -1;
    bool ok = false;
    const int n = name.mid(1, 2).toInt(&ok);
    return ok ? n : 0;
}

bool program_parameters_available() {
    const ProgramParameterStore* store = program_parameters();
    return store && store->is_open();
}

bool grid_colouring_on() {
    if (!program_parameters_available())
        return false;
    QVariant v = false;
    get_program_parameter(QStringLiteral("BARVANJE_GRIDOV"), v);
    return v.toBool();
}

void pop_up_grid_menu(QMenu* menu, QWidget* form, QAbstractItemView* grid, int item_count) {
    QPoint at;
    if (form && grid) {
        const QPoint grid_in_form = grid->mapTo(form, QPoint(0, 0));
        const QPoint origin = form->mapToGlobal(QPoint(0, 0));
        // With the form at 100,50, the grid at 10,20 in it and 300 high, five items and a 9-point
        // font, the menu opens at x 114 and y 370 - 5 * 15 = 295.
        at = QPoint(origin.x() + grid_in_form.x() + 4,
                    origin.y() + grid_in_form.y() + grid->height() - item_count * (form->font().pointSize() + 6));
    }
    menu->popup(at);
}

GridMenuPoints& grid_menu_points() {
    static GridMenuPoints points;
    return points;
}

void open_colour_rules(const GridCommandTarget& target) {
    if (!grid_menu_points().colour_rules) {
        show_error(point_unavailable("grid_menu.colour_rules"));
        return;
    }
    grid_menu_points().colour_rules(target);
}

void open_extra_columns(const GridCommandTarget& target) {
    if (!grid_menu_points().extra_columns) {
        show_error(point_unavailable("grid_menu.extra_columns"));
        return;
    }
    grid_menu_points().extra_columns(target);
}

bool add_parameter_items(std::vector<GridMenuItem>& items, const GridCommandTarget& target) {
    // Missing parameters are no failure: the menu is shown without these items.
    if (!program_parameters_available())
        return true;
    if (grid_colouring_on()) {
        items.push_back({QStringLiteral("BA"), QStringLiteral("&C. Pogojno barvanje podatkov - nastavitev"), false,
                         true, {}});
        if (grid_menu_points().colour_legend) {
            const std::optional<QStringList> names = grid_menu_points().colour_legend(target);
            // No list means failure, an empty list just means no "BL" item. "BA" is already in
            // items when false is returned.
            if (!names)
                return false;
            if (!names->isEmpty())
                items.push_back({QStringLiteral("BL"), QStringLiteral("&D. Pogojno barvanje podatkov - legenda"),
                                 false, true, *names});
        }
    }
    items.push_back({QStringLiteral("GP"), QStringLiteral("&E. Dodatna polja na gridu - nastavitev"), false, true, {}});
    return true;
}

}  // namespace zeter::grids
