/*
 * Applies, stores and names the column layouts of a database grid. The constructor passes the keys
 * to the base class, then loads the colour rules and extra columns with them. LoadLayout falls
 * from the asked slot to the older base key, then to the stored choice, and last to the remembered
 * defaults; it writes back the slot it settled on, unless that slot had no usable column. Defaults
 * and stored slots alike get the hiding rules laid over their visibility flags. ApplyStartLayout
 * belongs before any other load, because the defaults are copied from the grid as it stands at
 * that moment.
 */
#include "grids/handlers/vk_grid.h"

#include "core/settings/program_parameters.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"
#include "forms/interfaces/grid_outputs.h"
#include "grids/columns/form_nastavitev_grida.h"
#include "forms/binding/dataset_table_model.h"
#include "grids/extra/extra_columns.h"
#include "grids/handlers/slot_dialogs.h"
#include "grids/layout/grid_store.h"
#include "grids/layout/gridi_settings.h"
#include "grids/menu/grid_menu.h"
#include "grids/printouts/printout_store.h"
#include "grids/rules/rule_painter.h"

#include <QMenu>
#include <QSignalBlocker>

namespace zeter::grids {

// A null grid gives an empty grid name, so the key keeps only its form part and the "-". The last
// argument false means that only the shared selection form can add its hint to the key.
TVKGrid::TVKGrid(QTableView* grid, QWidget* form, bool colouring)
    : SlotGridHandler(Kind::Db, grid, form, layout_keys(form, grid ? grid->objectName() : QString(), false)) {
    BarvajZePobarvane = colouring;
    colouring_ = std::make_unique<GridColouring>(RuleGrid::Db);
    colouring_->BarvajZePobarvane = colouring;
    LoadColourRules();
    LoadExtraColumns();
}

TVKGrid::~TVKGrid() = default;

void TVKGrid::LoadColourRules() {
    // Station and user are cut to 20 characters, the width of the owner columns LASTNIK_POSTAJA
    // and LASTNIK_UPORABNIK in grid_table_definitions.
    colouring_->load(keys_.form, keys_.grid, station_name().left(20), current_company().user.left(20));
    if (!colouring_->rules.empty())
        colouring_->install(grid());
}

void TVKGrid::LoadExtraColumns() {
    // The old set goes before the checks, so every early return below leaves the handler without
    // extra columns.
    extra_.reset();
    DatasetTableModel* model = dataset_model(grid());
    if (!model || !model->dataset() || model->dataset()->field_count() == 0 || !program_parameters_available())
        return;
    QVariant on = false;
    get_program_parameter(QStringLiteral("NASTAVITVE_DODATNIH_POLJ_NA_GRIDU"), on);
    memdata::MemDataset* cache = settings_cache(3);
    if (!on.toBool() || !cache)
        return;
    const std::optional<ExtraDefinition> definition =
        find_extra_definition(*cache, keys_.form, keys_.grid, station_name().left(20),
                              current_company().user.left(20), current_company().user_id);
    if (!definition)
        return;
    auto extra = std::make_unique<ExtraColumns>(RuleGrid::Db, model->dataset());
    if (!extra->set_up(*definition))
        return;
    // Reached only after set_up succeeded. Moving the unique_ptr afterwards leaves the object at
    // its address, so a pointer to it stays good.
    extra->attach(grid());
    extra_ = std::move(extra);
}

bool TVKGrid::hidden_by_rules(const QString& field) const {
    return field_must_hide(field, PrepovedanaPolja, SplosnaPrepovedNabavnihPolj);
}

void TVKGrid::remember_defaults() {
    defaults = grid_columns(grid());
    // Only the remembered copy is changed here; the grid hides the field once this copy is
    // applied.
    for (def_col_rec& c : defaults)
        if (hidden_by_rules(c.d_field))
            c.d_visible = false;
    defaults_remembered = true;
}

void TVKGrid::ApplyStartLayout() {
    int n = read_slot_choice(keys_);
    // Notes with "*GRID3;" give 3, which overrides the stored choice; 0 means that nothing is
    // forced.
    if (const int forced = forced_start_slot(8))
        n = forced;
    // Must come before LoadLayout changes the grid, otherwise slot 0 would later bring back a
    // stored layout and not the program's columns.
    remember_defaults();
    current_slot = n;
    // For slot 0 the grid already shows the program's columns, so it is loaded only when a list of
    // forbidden fields may have to hide some of them.
    if ((n >= 1 && n <= 8) || !PrepovedanaPolja.trimmed().isEmpty())
        LoadLayout(n);
}

bool TVKGrid::cache_has_columns(const QString& key, int slot) const {
    const std::vector<GridRow>* cache = grid_cache();
    if (!cache)
        return false;
    // Column -1 holds the slot's name, so a slot with a name but no columns does not count.
    for (const GridRow& r : *cache)
        if (r.slot == slot && r.column >= 0 && r.formgrid.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::vector<def_col_rec> TVKGrid::slot_columns(int slot, bool from_base) const {
    QStringList entries;
    if (slot > 4) {
        const QString key = from_base ? keys_.base : keys_.layout;
        // The cache is sorted by column within a slot, so the entries come out in column order
        // without sorting here.
        if (const std::vector<GridRow>* cache = grid_cache())
            for (const GridRow& r : *cache)
                if (r.slot == slot && r.column >= 0 && r.formgrid.compare(key, Qt::CaseInsensitive) == 0 &&
                    entries.size() < kMaxLayoutColumns)
                    entries << r.value;
    } else {
        // No count is stored for slots 1-4: the columns are read from 0 upward and the first empty
        // value ends the list.
        for (int i = 0; i < kMaxLayoutColumns; ++i) {
            const QString v = read_slot_column(keys_, slot, i, from_base);
            if (v.isEmpty())
                break;
            entries << v;
        }
    }
    std::vector<def_col_rec> out;
    for (const QString& e : entries) {
        if (e.isEmpty())
            break;
        const ColumnEntry c = parse_column_entry(e);
        if (c.field.isEmpty() || c.caption.isEmpty())
            continue;
        // With check_fields on, a column whose field the dataset does not accept is dropped. This
        // can empty the whole list, which LoadLayout handles.
        if (check_fields && !dataset_accepts_field(grid(), c.field))
            continue;
        out.push_back({c.visible && !hidden_by_rules(c.field), c.caption, c.field, c.width});
    }
    return out;
}

// A slot 1-4 exists when its first column is stored (under the layout key or, noted, the
// base key).
static bool settings_slot_exists(const LayoutKeys& keys, int n, bool& from_base) {
    from_base = false;
    if (!read_gridi_text(slot_column_value(keys.layout, n, 0)).isEmpty())
        return true;
    // The base key is tried only when the layout key has no first column, so a slot under the
    // layout key wins.
    if (keys.base != keys.layout && !read_gridi_text(slot_column_value(keys.base, n, 0)).isEmpty()) {
        from_base = true;
        return true;
    }
    return false;
}

void TVKGrid::LoadLayout(int slot) {
    if (!grid())
        return;
    int n = slot;
    if (n > 4 && !grid_cache())
        n = 0;
    bool from_base = false;
    if (n > 4) {
        if (!cache_has_columns(keys_.layout, n)) {
            from_base = keys_.base != keys_.layout && cache_has_columns(keys_.base, n);
            if (!from_base) {
                // Neither key has the slot in the table, so the number stored in GRIDI is tried.
                // If slot 6 is missing and 2 is stored, n becomes 2 and is checked below; a stored
                // 7 gives 0, so one missing table slot does not lead to another.
                n = read_setting(kGridiSection, keys_.layout, 0).toInt();
                if (n > 4)
                    n = 0;
            }
        }
    }
    if (n >= 1 && n <= 4 && !settings_slot_exists(keys_, n, from_base)) {
        // A missing slot 1-4 gets one more try with the stored choice. A choice of 5-8 is not
        // followed from here and ends at the defaults.
        n = read_slot_choice(keys_);
        if (n > 4 || n < 0)
            n = 0;
        if (n >= 1 && !settings_slot_exists(keys_, n, from_base))
            n = 0;
    }
    current_slot = n;
    if (n < 1) {
        // Slot 0 belongs to neither key's stored columns; with the flag cleared, the 0 is written
        // under the layout key.
        from_base = false;
        if (defaults.size() < 2 && defaults_remembered) {
            apply_grid_columns(grid(), {});
        } else {
            if (!defaults_remembered)
                remember_defaults();
            apply_grid_columns(grid(), defaults);
        }
    } else {
        const std::vector<def_col_rec> columns = slot_columns(n, from_base);
        if (columns.empty()) {
            // Nothing of the slot fits the grid (no columns, or all their fields gone): the
            // program's own columns, as for a missing slot; the user's choice stays.
            current_slot = 0;
            if (!defaults_remembered)
                remember_defaults();
            apply_grid_columns(grid(), defaults);
            return;
        }
        apply_grid_columns(grid(), columns);
    }
    // The choice is kept under the key where the slot was found.
    write_slot_choice(from_base ? keys_.base : keys_.layout, n);
}

void TVKGrid::SaveCurrentLayout() { quick_save(QStringLiteral("Nastavitev je shranjena ! ")); }

bool TVKGrid::StoreSlot(int n) {
    // Slot 0 is refused because it stands for the program's own columns and has no stored form.
    if (!grid() || n < 1 || n > 8)
        return false;
    QStringList entries;
    for (const def_col_rec& c : grid_columns(grid()))
        entries << column_entry(c.d_field, c.d_title, c.d_width, c.d_visible);
    return store_slot_entries(n, entries);
}

bool TVKGrid::AskSlotNameAndSave(int n) {
    if (n < 1 || n > 8)
        return false;
    SlotNameDialog d = slot_name_dialog(n, SlotNameTexts::Db);
    return name_and_store(n, d);
}

void TVKGrid::ReadSlotNames() {
    for (int n = 1; n <= 4; ++n)
        slot_names[static_cast<std::size_t>(n)] = read_slot_name(keys_, n);
    // Cleared before the cache is asked for, so a removed slot or an unreadable cache leaves no
    // old names behind.
    for (int n = 5; n <= 8; ++n)
        slot_names[static_cast<std::size_t>(n)].clear();
    const std::vector<GridRow>* cache = grid_cache();
    if (!cache)
        return;
    for (const QString& key : {keys_.layout, keys_.base}) {
        for (const GridRow& r : *cache)
            if (r.column == -1 && r.slot >= 5 && r.slot <= 8 && r.formgrid.compare(key, Qt::CaseInsensitive) == 0)
                slot_names[static_cast<std::size_t>(r.slot)] = r.value;
        if (keys_.base == keys_.layout)
            break;
    }
}

QMenu* TVKGrid::BuildGridMenu(bool) {
    ReadSlotNames();
    std::vector<GridMenuItem> items = slot_menu_items(8);
    if (!add_table_items(items, true))
        return nullptr;
    return install_menu(grid(), items);
}

void TVKGrid::attach_columns_form(Tform_nastavitev_grida& form) { form.set_db_grid(grid()); }

}  // namespace zeter::grids
