/*
 * Holds one factory for the whole process, which callers swap and through which handlers are made;
 * separately, turns a width text into a column map.
 */
#include "forms/interfaces/grid_handlers.h"

namespace zeter {

namespace {
// A function-local static is built on first use, so registration during another file's static
// initialisation still finds a constructed object.
GridHandlerFactory& installed_factory() {
    static GridHandlerFactory factory;
    return factory;
}
}  // namespace

GridHandlerFactory set_grid_handler_factory(GridHandlerFactory factory) {
    GridHandlerFactory previous = std::move(installed_factory());
    installed_factory() = std::move(factory);
    return previous;
}

std::unique_ptr<GridSettingsHandler> create_grid_handler(GridKind kind, QAbstractItemView* grid, QWidget* form,
                                                         bool colouring) {
    const GridHandlerFactory& factory = installed_factory();
    return factory ? factory(kind, grid, form, colouring) : nullptr;
}

std::map<int, int> parse_vgrid_widths(const QString& text) {
    std::map<int, int> widths;
    int column = 0;
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n) {
        int end = i;
        while (end < n && text.at(end).isDigit())
            ++end;
        // Only a run of digits advances the column, so "80,,120" gives 80 for column 0 and 120 for
        // column 1.
        if (end > i) {
            bool ok = false;
            const int width = text.mid(i, end - i).toInt(&ok);
            if (ok)
                widths[column] = width;
            ++column;
        }
        i = end + 1;  // skip one separator
    }
    return widths;
}

}  // namespace zeter
