#pragma once
// TVCGrid: the layout handler of a typed string grid (TVCtrlGrid). It keeps only the
// column widths: slot 0 the widths at the start, slots 1-4 in GRIDI, 5-8 in GRID.

#include "forms/interfaces/grid_handlers.h"

#include <QPointer>
#include <QString>

#include <array>
#include <vector>

#include <QMenu>

namespace zeter {
class TVCtrlGrid;
}

namespace zeter::grids {

class TVCGrid : public GridSettingsHandler {
public:
    // Init with number 0: the key from the form's and the grid's names.
    TVCGrid(TVCtrlGrid* grid, QWidget* form, int number = 0);
    ~TVCGrid() override;

    void ApplyStartLayout() override;
    void LoadLayout(int slot);
    void SaveCurrentLayout() override;
    bool StoreSlot(int slot);
    bool AskSlotNameAndSave(int slot);
    // "&A. Naredi novo nastavitev": where to save, then the name.
    void ChooseSlotAndSave();
    void ReadSlotNames();
    void ShowGridMenu(bool blocked) override;
    QMenu* BuildGridMenu(bool blocked);
    void MenuClick(const QString& name);
    int applied_slot() const override { return current_slot; }

    const QString& layout_key() const { return key_; }
    QMenu* menu() const { return menu_; }

    std::array<QString, 9> slot_names;
    int current_slot = 0;
    std::vector<int> default_widths;

private:
    bool cache_has_widths(int slot) const;
    bool settings_slot_exists(int slot) const;

    QPointer<TVCtrlGrid> grid_;
    QPointer<QWidget> form_;
    QString key_;
    QPointer<QMenu> menu_;
};

}  // namespace zeter::grids
