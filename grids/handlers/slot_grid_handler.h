#pragma once
// What the three grid handlers share: the form, the grid and its layout keys, the slot
// names and the current slot, the menu built last and the dispatch of its items, naming a
// slot before it is stored, the GRID rows and GRIDI values of a slot (database and typed
// grids), and the table commands of database and cx grids (columns form, printout from
// the table, colouring rules, extra columns).

#include "forms/interfaces/grid_handlers.h"
#include "grids/handlers/grid_columns.h"
#include "grids/layout/grid_keys.h"

#include <QAbstractItemView>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace zeter::grids {

class Tform_nastavitev_grida;
class GridColouring;
class ExtraColumns;
struct GridCommandTarget;
struct GridMenuItem;
struct SlotNameDialog;

class SlotGridHandler : public GridSettingsHandler {
public:
    ~SlotGridHandler() override;

    int applied_slot() const override { return current_slot; }
    void ShowGridMenu(bool blocked) override;
    // The menu as ShowGridMenu pops it up (owned by the grid or its form); none when it is
    // not shown.
    virtual QMenu* BuildGridMenu(bool blocked) = 0;
    void MenuClick(const QString& name);
    virtual void ReadSlotNames() = 0;
    virtual bool AskSlotNameAndSave(int slot) = 0;
    // The grid's colouring rules, selected again (database and cx grids).
    virtual void LoadColourRules() {}

    const LayoutKeys& keys() const { return keys_; }
    QMenu* menu() const { return menu_; }
    GridColouring& colouring() { return *colouring_; }
    ExtraColumns* extra_columns() const { return extra_.get(); }

    std::array<QString, 13> slot_names;  // 1-8, cx grids 1-12
    int current_slot = 0;
    // The program's own columns (database and cx grids).
    std::vector<def_col_rec> defaults;
    bool defaults_remembered = false;
    bool BarvajZePobarvane = false;

protected:
    enum class Kind { Typed, Db, Cx };
    SlotGridHandler(Kind kind, QAbstractItemView* view, QWidget* form, const LayoutKeys& keys);

    QAbstractItemView* item_view() const { return view_; }
    GridCommandTarget target() const;

    // A menu item's slot: none for the other items.
    virtual void load_menu_slot(int slot) = 0;
    // "GR".
    virtual void columns_command();
    // The grid's own items (cx: "TG", "XG", "GG").
    virtual void other_command(const QString& name) { (void)name; }
    // The columns form shows this grid.
    virtual void attach_columns_form(Tform_nastavitev_grida& form) { (void)form; }
    // Stores the named slot; false leaves the slot's old name.
    virtual bool store_named_slot(int slot, const QString& name, const SlotNameDialog& dialog);
    // Stores the slot under its name (slot_names), false when nothing was stored.
    virtual bool store_slot(int slot) = 0;

    // "N0" and the named slots up to slot_count.
    std::vector<GridMenuItem> slot_menu_items(int slot_count) const;
    // "GR" (enabled or not), "TP" and the parameter items; false when the menu is not to be
    // shown.
    bool add_table_items(std::vector<GridMenuItem>& items, bool columns_enabled) const;
    QMenu* install_menu(QWidget* owner, const std::vector<GridMenuItem>& items);

    // The dialog's name, the slot stored, the choice written; false on cancel or failure.
    bool name_and_store(int slot, SlotNameDialog& dialog);
    // Alt+F12 of database and typed grids: slot 1 when none is applied, then done_text.
    void quick_save(const QString& done_text);
    // Slots 5-8 as GRID rows, 1-4 as GRIDI values (the base key's copies removed), each
    // entry one column; a blank name is stored as "Shranjena oblika ".
    bool store_slot_entries(int slot, const QStringList& entries);

    std::unique_ptr<GridColouring> colouring_;
    std::unique_ptr<ExtraColumns> extra_;
    QPointer<QWidget> form_;
    LayoutKeys keys_;  // typed grids: the layout key only

private:
    void table_printout();
    void colouring_command();

    Kind kind_;
    QPointer<QAbstractItemView> view_;
    QPointer<QMenu> menu_;
};

}  // namespace zeter::grids
