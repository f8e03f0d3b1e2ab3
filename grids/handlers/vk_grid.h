#pragma once
// TVKGrid: the layout handler of a database grid (a QTableView on a DatasetTableModel).
// Slot 0 is the program's own columns, slots 1-4 live in the settings section GRIDI of
// this user, slots 5-8 in the table GRID for every computer, read through cache 1.

#include "grids/handlers/slot_grid_handler.h"

#include <QTableView>

#include <vector>

namespace zeter::grids {

class TVKGrid : public SlotGridHandler {
public:
    // Init: the keys, the check-fields flag.
    TVKGrid(QTableView* grid, QWidget* form, bool colouring);
    ~TVKGrid() override;

    void ApplyStartLayout() override;
    void LoadLayout(int slot);
    void SaveCurrentLayout() override;
    // False when nothing was stored (no connection, a failed statement, the store).
    bool StoreSlot(int slot);
    bool AskSlotNameAndSave(int slot) override;
    void ReadSlotNames() override;
    QMenu* BuildGridMenu(bool blocked) override;
    // The grid's colouring rules, selected again (after the rule form); the painter is
    // installed when there are any.
    void LoadColourRules() override;
    // The grid's extra SQL columns (with program parameters and the switch on).
    void LoadExtraColumns();

    QTableView* grid() const { return static_cast<QTableView*>(item_view()); }

    bool check_fields = true;

private:
    void load_menu_slot(int slot) override { LoadLayout(slot); }
    void attach_columns_form(Tform_nastavitev_grida& form) override;
    bool store_slot(int slot) override { return StoreSlot(slot); }
    void remember_defaults();
    bool hidden_by_rules(const QString& field) const;
    std::vector<def_col_rec> slot_columns(int slot, bool from_base) const;
    bool cache_has_columns(const QString& key, int slot) const;
};

}  // namespace zeter::grids
