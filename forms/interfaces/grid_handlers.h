#pragma once
// The grid-settings handlers of the grid subsystem as the base forms use them: one
// handler per grid (TVKGrid for a database grid, TVCGrid for a typed string grid,
// TcxKGrid for a cx grid). The grid subsystem registers its factory at start-up;
// without one the grids simply have no handler.

#include "forms/base/control_kind.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class QAbstractItemView;
class QWidget;

namespace zeter {

class GridSettingsHandler {
public:
    // The release operation: frees what the handler owns.
    virtual ~GridSettingsHandler() = default;

    // Copied from the form before the start layout and before the grid menu.
    QString PrepovedanaPolja;
    bool SplosnaPrepovedNabavnihPolj = false;

    virtual void ApplyStartLayout() = 0;
    // Alt+F12: database and typed grids save the current layout, cx grids ask where.
    virtual void SaveCurrentLayout() {}
    virtual void SaveLayoutAs() {}
    // Ctrl+Alt+F12 or Ctrl+Shift+F12; blocked (cx grids) limits the menu to what a blocked form may use.
    virtual void ShowGridMenu(bool blocked) = 0;
    // cx grids, when the form closes.
    virtual void AutoSaveOnClose() {}
    // The number of the saved layout slot applied to the grid now (0: none).
    virtual int applied_slot() const { return 0; }
    // cx grids: the record counts in the footer under the column; a negative column
    // removes them.
    virtual void SetRecordCountColumn(int column, int record_count, int visible_count) {
        (void)column, (void)record_count, (void)visible_count;
    }
};

// Init of a handler: the grid, its form and the form's colouring flag (database and cx
// grids). May return none for a grid it does not serve.
using GridHandlerFactory = std::function<std::unique_ptr<GridSettingsHandler>(
    GridKind kind, QAbstractItemView* grid, QWidget* form, bool colouring)>;

// Installs the factory and returns the previous one (empty: no handlers).
GridHandlerFactory set_grid_handler_factory(GridHandlerFactory factory);
std::unique_ptr<GridSettingsHandler> create_grid_handler(GridKind kind, QAbstractItemView* grid, QWidget* form,
                                                         bool colouring);

// Column widths of a typed string grid from its "VGRID" text: runs of digits separated
// by single other characters, the n-th run for column n; two separators in a row use
// no column, a run that does not convert uses its column.
std::map<int, int> parse_vgrid_widths(const QString& text);

}  // namespace zeter
