#pragma once
// TVKGrid: the layout handler of a database grid (a QTableView on a DatasetTableModel).
// Slot 0 is the program's own columns, slots 1-4 live in the settings section GRIDI of
// this user, slots 5-8 in the table GRID for every computer, read through cache 1.

#include "forms/interfaces/grid_handlers.h"
#include "grids/handlers/grid_columns.h"
#include "grids/layout/grid_keys.h"

#include <QPointer>
#include <QString>
#include <QTableView>

#include <array>
#include <memory>
#include <vector>

#include <QMenu>

namespace zeter::grids {

struct GridCommandTarget;
class GridColouring;
class ExtraColumns;

class TVKGrid : public GridSettingsHandler {
public:
    // Init: the keys, the check-fields flag.
    TVKGrid(QTableView* grid, QWidget* form, bool colouring);
    ~TVKGrid() override;

    void ApplyStartLayout() override;
    void LoadLayout(int slot);
    void SaveCurrentLayout() override;
    // False when nothing was stored (no connection, a failed statement, the store).
    bool StoreSlot(int slot);
    bool AskSlotNameAndSave(int slot);
    void ReadSlotNames();
    void ShowGridMenu(bool blocked) override;
    // The menu as ShowGridMenu pops it up (owned by the grid); none when it is not shown.
    QMenu* BuildGridMenu(bool blocked);
    void MenuClick(const QString& name);
    int applied_slot() const override { return current_slot; }
    // The grid's colouring rules, selected again (after the rule form); the painter is
    // installed when there are any.
    void LoadColourRules();
    GridColouring& colouring() { return *colouring_; }
    // The grid's extra SQL columns (with program parameters and the switch on).
    void LoadExtraColumns();
    ExtraColumns* extra_columns() const { return extra_.get(); }

    const LayoutKeys& keys() const { return keys_; }
    QTableView* grid() const { return grid_; }
    QMenu* menu() const { return menu_; }

    std::array<QString, 9> slot_names;  // 1-8
    int current_slot = 0;
    std::vector<def_col_rec> defaults;
    bool defaults_remembered = false;
    bool check_fields = true;
    bool BarvajZePobarvane = false;

private:
    GridCommandTarget target() const;
    void remember_defaults();
    bool hidden_by_rules(const QString& field) const;
    std::vector<def_col_rec> slot_columns(int slot, bool from_base) const;
    bool cache_has_columns(const QString& key, int slot) const;

    QPointer<QTableView> grid_;
    QPointer<QWidget> form_;
    LayoutKeys keys_;
    QPointer<QMenu> menu_;
    std::unique_ptr<GridColouring> colouring_;
    std::unique_ptr<ExtraColumns> extra_;
};

}  // namespace zeter::grids
