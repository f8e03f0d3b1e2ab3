#pragma once
// TVCGrid: the layout handler of a typed string grid (TVCtrlGrid). It keeps only the
// column widths: slot 0 the widths at the start, slots 1-4 in GRIDI, 5-8 in GRID.

#include "grids/handlers/slot_grid_handler.h"

#include <vector>

namespace zeter {
class TVCtrlGrid;
}

namespace zeter::grids {

class TVCGrid : public SlotGridHandler {
public:
    // Init with number 0: the key from the form's and the grid's names.
    TVCGrid(TVCtrlGrid* grid, QWidget* form, int number = 0);

    void ApplyStartLayout() override;
    void LoadLayout(int slot);
    void SaveCurrentLayout() override;
    bool StoreSlot(int slot);
    bool AskSlotNameAndSave(int slot) override;
    // "&A. Naredi novo nastavitev": where to save, then the name.
    void ChooseSlotAndSave();
    void ReadSlotNames() override;
    QMenu* BuildGridMenu(bool blocked) override;

    const QString& layout_key() const { return keys_.layout; }

    std::vector<int> default_widths;

private:
    TVCtrlGrid* grid() const;
    void load_menu_slot(int slot) override { LoadLayout(slot); }
    void columns_command() override { ChooseSlotAndSave(); }
    bool store_slot(int slot) override { return StoreSlot(slot); }
    bool cache_has_widths(int slot) const;
    bool settings_slot_exists(int slot) const;
};

}  // namespace zeter::grids
