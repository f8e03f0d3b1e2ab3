/*
 * Keeps the column widths of a typed grid in slots 1 to 4 of the workstation's settings and 5 to 8
 * of the shared database. ApplyStartLayout has to run first, because it records the widths that
 * slot 0 restores. LoadLayout replaces a missing slot by one that exists and writes the result as
 * the next start choice. Saving gathers the widths in column order and leaves naming and storage
 * to SlotGridHandler.
 */
#include "grids/handlers/vc_grid.h"

#include "core/settings/settings.h"
#include "core/ui/messages.h"
#include "forms/controls/vctrl_grid.h"
#include "grids/handlers/slot_dialogs.h"
#include "grids/layout/grid_keys.h"
#include "grids/layout/grid_store.h"
#include "grids/layout/gridi_settings.h"
#include "grids/menu/grid_menu.h"

#include <QMenu>
#include <QWidget>

namespace zeter::grids {

namespace {

// A free function, so the base class can be given its keys before the object exists. A missing
// form or grid counts as an empty name.
LayoutKeys typed_keys(const QWidget* form, const QWidget* grid, int number) {
    LayoutKeys keys;
    keys.layout = vc_layout_key(form ? form->objectName() : QString(), grid ? grid->objectName() : QString(), number);
    return keys;
}

}  // namespace

TVCGrid::TVCGrid(TVCtrlGrid* grid, QWidget* form, int number)
    : SlotGridHandler(Kind::Typed, grid, form, typed_keys(form, grid, number)) {}

// The constructor passes a TVCtrlGrid as the view, so the cast holds. The result is null once the
// grid is destroyed, hence the checks before its use.
TVCtrlGrid* TVCGrid::grid() const { return static_cast<TVCtrlGrid*>(item_view()); }

void TVCGrid::ApplyStartLayout() {
    int n = read_setting(kGridiSection, keys_.layout, 0).toInt();
    // A forced slot other than 0 wins over the workstation's stored choice.
    if (const int forced = forced_start_slot(8))
        n = forced;
    // Must happen before LoadLayout changes any width, or slot 0 would bring back a stored layout
    // instead of the original one.
    default_widths.clear();
    if (grid())
        for (int c = 0; c < grid()->columnCount(); ++c)
            default_widths.push_back(grid()->columnWidth(c));
    current_slot = n;
    // With slot 0 the grid is left alone, unless there are forbidden fields; LoadLayout then runs
    // for slot 0 as well.
    if ((n >= 1 && n <= 8) || !PrepovedanaPolja.trimmed().isEmpty())
        LoadLayout(n);
}

bool TVCGrid::cache_has_widths(int slot) const {
    if (const std::vector<GridRow>* cache = grid_cache())
        for (const GridRow& r : *cache)
            if (r.slot == slot && r.column >= 0 && r.formgrid.compare(keys_.layout, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

bool TVCGrid::settings_slot_exists(int slot) const {
    // Column 0 stands for the whole slot, because saving writes the values from column 0 on.
    return !read_gridi_text(slot_column_value(keys_.layout, slot, 0)).isEmpty();
}

void TVCGrid::LoadLayout(int slot) {
    if (!grid())
        return;
    int n = slot;
    if (n > 4 && !grid_cache())
        n = 0;
    // A shared slot without widths falls back to the stored choice if that isn't a shared slot
    // too. Asking for 6 with choice 3 gives 3, which the next check then verifies; with choice 6
    // it gives 0.
    if (n > 4 && !cache_has_widths(n)) {
        n = read_setting(kGridiSection, keys_.layout, 0).toInt();
        if (n > 4)
            n = 0;
    }
    // A local slot needs stored values as well. Asking for an empty slot 2 with choice 3 gives 3
    // if that one is filled, otherwise 0; a shared choice isn't tried here.
    if (n >= 1 && n <= 4 && !settings_slot_exists(n)) {
        n = read_setting(kGridiSection, keys_.layout, 0).toInt();
        if (n > 4 || n < 0)
            n = 0;
        if (n >= 1 && !settings_slot_exists(n))
            n = 0;
    }
    current_slot = n;
    if (n > 4) {
        // Rows for columns the grid doesn't have are passed over, and a column without a row keeps
        // its width.
        if (const std::vector<GridRow>* cache = grid_cache())
            for (const GridRow& r : *cache)
                if (r.slot == n && r.column >= 0 && r.column < grid()->columnCount() &&
                    r.formgrid.compare(keys_.layout, Qt::CaseInsensitive) == 0)
                    grid()->setColumnWidth(r.column, r.value.trimmed().toInt());
    } else if (n >= 1) {
        for (int c = 0; c < grid()->columnCount(); ++c) {
            // A column with no stored value is given a width of 10.
            const QString v = read_setting(kGridiSection, slot_column_value(keys_.layout, n, c), QStringLiteral("10")).toString();
            grid()->setColumnWidth(c, v.trimmed().toInt());
        }
    } else {
        // Columns added after the widths were recorded are left as they are.
        for (int c = 0; c < grid()->columnCount() && c < static_cast<int>(default_widths.size()); ++c)
            grid()->setColumnWidth(c, default_widths[static_cast<std::size_t>(c)]);
    }
    // Writes the slot really applied, so a fallback replaces the earlier choice.
    write_slot_choice(keys_.layout, n);
}

void TVCGrid::SaveCurrentLayout() { quick_save(QStringLiteral("Nastavitev je shranjena!")); }

bool TVCGrid::StoreSlot(int n) {
    if (!grid() || n < 1 || n > 8)
        return false;
    QStringList widths;
    // The position in this list becomes the stored column number, by which LoadLayout finds the
    // width again.
    for (int i = 0; i < grid()->columnCount(); ++i)
        widths << QString::number(grid()->columnWidth(i));
    return store_slot_entries(n, widths);
}

bool TVCGrid::AskSlotNameAndSave(int n) {
    if (n < 1 || n > 8)
        return false;
    // ChooseSlotAndSave fills blank names with this placeholder; it is cleared so the dialog
    // doesn't offer it as the slot's name.
    for (QString& s : slot_names)
        if (s == QLatin1String("prazno"))
            s.clear();
    SlotNameDialog d = slot_name_dialog(n, SlotNameTexts::Typed);
    return name_and_store(n, d);
}

void TVCGrid::ChooseSlotAndSave() {
    ReadSlotNames();
    QStringList items;
    for (int n = 1; n <= 8; ++n) {
        // A reference, so the placeholder lands in slot_names itself. It has to go on both ways
        // out: below after a cancel, otherwise in AskSlotNameAndSave.
        QString& s = slot_names[static_cast<std::size_t>(n)];
        if (s.isEmpty())
            s = QStringLiteral("prazno");
        items << s + (n <= 4 ? QStringLiteral(" (lokalni register)") : QStringLiteral(" (podatkovna baza)"));
    }
    const int chosen = ask_save_place(
        form_,
        {QStringLiteral("Izberite, kam boste shranili nastavitev preglednice."),
         QStringLiteral("Prve štiri nastavitve se shranjujejo v lokalni register računalnika,"),
         QStringLiteral("ostale štiri nastavitve pa se shranjujejo v podatkovno bazo programa."), QStringLiteral(" ")},
        items, current_slot);
    if (chosen > 0)
        AskSlotNameAndSave(chosen);
    else
        for (QString& s : slot_names)
            if (s == QLatin1String("prazno"))
                s.clear();
}

void TVCGrid::ReadSlotNames() {
    for (int n = 1; n <= 4; ++n)
        slot_names[static_cast<std::size_t>(n)] = read_gridi_text(slot_name_value(keys_.layout, n));
    // Cleared first, so that a slot whose name row is gone, or a missing cache, leaves no old name
    // behind.
    for (int n = 5; n <= 8; ++n)
        slot_names[static_cast<std::size_t>(n)].clear();
    if (const std::vector<GridRow>* cache = grid_cache())
        for (const GridRow& r : *cache)
            if (r.column == -1 && r.slot >= 5 && r.slot <= 8 && r.formgrid.compare(keys_.layout, Qt::CaseInsensitive) == 0)
                slot_names[static_cast<std::size_t>(r.slot)] = r.value;
}

QMenu* TVCGrid::BuildGridMenu(bool) {
    // The slot items are built from slot_names, so the names have to be read before them.
    ReadSlotNames();
    std::vector<GridMenuItem> items = slot_menu_items(8);
    items.push_back({QStringLiteral("GR"), QStringLiteral("&A. Naredi novo nastavitev"), false, true, {}});
    return install_menu(grid(), items);
}

}  // namespace zeter::grids
