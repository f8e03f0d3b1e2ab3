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

TVKGrid::TVKGrid(QTableView* grid, QWidget* form, bool colouring)
    : BarvajZePobarvane(colouring), grid_(grid), form_(form) {
    keys_ = layout_keys(form, grid ? grid->objectName() : QString(), false);
    colouring_ = std::make_unique<GridColouring>(RuleGrid::Db);
    colouring_->BarvajZePobarvane = colouring;
    LoadColourRules();
    LoadExtraColumns();
}

TVKGrid::~TVKGrid() {
    if (menu_)
        menu_->deleteLater();
}

void TVKGrid::LoadColourRules() {
    colouring_->load(keys_.form, keys_.grid, station_name().left(20), current_company().user.left(20));
    if (!colouring_->rules.empty())
        colouring_->install(grid_);
}

void TVKGrid::LoadExtraColumns() {
    extra_.reset();
    DatasetTableModel* model = dataset_model(grid_);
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
    extra->attach(grid_);
    extra_ = std::move(extra);
}

bool TVKGrid::hidden_by_rules(const QString& field) const {
    return field_must_hide(field, PrepovedanaPolja, SplosnaPrepovedNabavnihPolj);
}

void TVKGrid::remember_defaults() {
    defaults = grid_columns(grid_);
    for (def_col_rec& c : defaults)
        if (hidden_by_rules(c.d_field))
            c.d_visible = false;
    defaults_remembered = true;
}

void TVKGrid::ApplyStartLayout() {
    int n = read_slot_choice(keys_);
    if (const int forced = forced_start_slot(8))
        n = forced;
    remember_defaults();
    current_slot = n;
    if ((n >= 1 && n <= 8) || !PrepovedanaPolja.trimmed().isEmpty())
        LoadLayout(n);
}

bool TVKGrid::cache_has_columns(const QString& key, int slot) const {
    const std::vector<GridRow>* cache = grid_cache();
    if (!cache)
        return false;
    for (const GridRow& r : *cache)
        if (r.slot == slot && r.column >= 0 && r.formgrid.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::vector<def_col_rec> TVKGrid::slot_columns(int slot, bool from_base) const {
    QStringList entries;
    if (slot > 4) {
        const QString key = from_base ? keys_.base : keys_.layout;
        if (const std::vector<GridRow>* cache = grid_cache())
            for (const GridRow& r : *cache)
                if (r.slot == slot && r.column >= 0 && r.formgrid.compare(key, Qt::CaseInsensitive) == 0 &&
                    entries.size() < kMaxLayoutColumns)
                    entries << r.value;
    } else {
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
        if (check_fields && !dataset_accepts_field(grid_, c.field))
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
    if (keys.base != keys.layout && !read_gridi_text(slot_column_value(keys.base, n, 0)).isEmpty()) {
        from_base = true;
        return true;
    }
    return false;
}

void TVKGrid::LoadLayout(int slot) {
    if (!grid_)
        return;
    int n = slot;
    if (n > 4 && !grid_cache())
        n = 0;
    bool from_base = false;
    if (n > 4) {
        if (!cache_has_columns(keys_.layout, n)) {
            from_base = keys_.base != keys_.layout && cache_has_columns(keys_.base, n);
            if (!from_base) {
                n = read_setting(kGridiSection, keys_.layout, 0).toInt();
                if (n > 4)
                    n = 0;
            }
        }
    }
    if (n >= 1 && n <= 4 && !settings_slot_exists(keys_, n, from_base)) {
        n = read_slot_choice(keys_);
        if (n > 4 || n < 0)
            n = 0;
        if (n >= 1 && !settings_slot_exists(keys_, n, from_base))
            n = 0;
    }
    current_slot = n;
    if (n < 1) {
        from_base = false;
        if (defaults.size() < 2 && defaults_remembered) {
            apply_grid_columns(grid_, {});
        } else {
            if (!defaults_remembered)
                remember_defaults();
            apply_grid_columns(grid_, defaults);
        }
    } else {
        const std::vector<def_col_rec> columns = slot_columns(n, from_base);
        if (columns.empty()) {
            // Nothing of the slot fits the grid (no columns, or all their fields gone): the
            // program's own columns, as for a missing slot; the user's choice stays.
            current_slot = 0;
            if (!defaults_remembered)
                remember_defaults();
            apply_grid_columns(grid_, defaults);
            return;
        }
        apply_grid_columns(grid_, columns);
    }
    write_slot_choice(from_base ? keys_.base : keys_.layout, n);
}

void TVKGrid::SaveCurrentLayout() {
    bool stored = false;
    if (current_slot < 1) {
        slot_names[1] = QStringLiteral("Shranjena nastavitev");
        stored = StoreSlot(1);
        if (stored) {
            write_slot_choice(keys_.layout, 1);
            current_slot = 1;
        }
    } else {
        stored = StoreSlot(current_slot);
    }
    if (stored)
        show_info(QStringLiteral("Nastavitev je shranjena ! "));
}

bool TVKGrid::StoreSlot(int n) {
    if (!grid_ || n < 1 || n > 8)
        return false;
    QString name = slot_names[static_cast<std::size_t>(n)];
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Shranjena oblika ");
    const std::vector<def_col_rec> columns = grid_columns(grid_);
    if (n > 4) {
        const QString connection = grid_connection_name();
        if (connection.isEmpty()) {
            show_error(cannot_store_text());
            return false;
        }
        if (!ensure_grid_table(QStringLiteral("GRID"), connection))
            return false;
        QStringList entries;
        for (const def_col_rec& c : columns)
            entries << column_entry(c.d_field, c.d_title, c.d_width, c.d_visible);
        const std::vector<GridStatement> statements =
            grid_slot_statements(grid_program_name(), keys_.layout, keys_.base, n, name, entries);
        const bool ok = run_in_transaction(connection, statements);
        reload_grid_cache(1);
        return ok;
    }
    const bool distinct = keys_.base != keys_.layout;
    if (distinct)
        delete_gridi_value(slot_name_value(keys_.base, n));
    if (!write_gridi_text(slot_name_value(keys_.layout, n), name))
        return false;
    int i = 0;
    for (; i < static_cast<int>(columns.size()); ++i) {
        const def_col_rec& c = columns[static_cast<std::size_t>(i)];
        if (distinct)
            delete_gridi_value(slot_column_value(keys_.base, n, i));
        if (!write_gridi_text(slot_column_value(keys_.layout, n, i),
                              column_entry(c.d_field, c.d_title, c.d_width, c.d_visible)))
            return false;
    }
    for (; !read_gridi_text(slot_column_value(keys_.layout, n, i)).isEmpty(); ++i) {
        if (distinct)
            delete_gridi_value(slot_column_value(keys_.base, n, i));
        if (!write_gridi_text(slot_column_value(keys_.layout, n, i), QString()))
            return false;
    }
    return true;
}

bool TVKGrid::AskSlotNameAndSave(int n) {
    if (n < 1 || n > 8)
        return false;
    SlotNameDialog d;
    d.lines = {n > 4 ? QStringLiteral("Obliko boste shranili za vse računalnike v mreži !!!")
                     : QStringLiteral("Obliko boste shranili samo v vaš računalnik !!!"),
               QStringLiteral("Pritisnite F9 za shranitev ozirom ESC za preklic "), QStringLiteral(" "),
               QStringLiteral("Vpišite ime shranjenega grida !")};
    d.field = QStringLiteral("Ime shranjenega grida ");
    d.empty_error = QStringLiteral("Vnesite ime shranjenega grida !!! ");
    QString name = slot_names[static_cast<std::size_t>(n)];
    if (!ask_slot_name(form_, d, name))
        return false;
    const QString old = slot_names[static_cast<std::size_t>(n)];
    slot_names[static_cast<std::size_t>(n)] = name;
    if (!StoreSlot(n)) {
        slot_names[static_cast<std::size_t>(n)] = old;
        return false;
    }
    write_slot_choice(keys_.layout, n);
    current_slot = n;
    return true;
}

void TVKGrid::ReadSlotNames() {
    for (int n = 1; n <= 4; ++n)
        slot_names[static_cast<std::size_t>(n)] = read_slot_name(keys_, n);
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

GridCommandTarget TVKGrid::target() const {
    return {form_, grid_, keys_.layout, keys_.form, keys_.grid, false};
}

QMenu* TVKGrid::BuildGridMenu(bool blocked) {
    (void)blocked;
    ReadSlotNames();
    std::vector<GridMenuItem> items;
    items.push_back({QStringLiteral("N0"), QStringLiteral("&0. Osnovna nastavitev v programu "), current_slot == 0,
                     true, {}});
    add_slot_items(items, slot_names.data(), 8, current_slot);
    items.push_back({QStringLiteral("GR"), QStringLiteral("&A. Nastavitve preglednice"), false, true, {}});
    items.push_back({QStringLiteral("TP"), QStringLiteral("&B. Tiskanje podatkov iz tabele"), false, true, {}});
    if (!add_parameter_items(items, target()))
        return nullptr;
    if (menu_)
        menu_->deleteLater();
    menu_ = make_grid_menu(grid_, items, [this](const QString& name) { MenuClick(name); });
    return menu_;
}

void TVKGrid::ShowGridMenu(bool blocked) {
    if (QMenu* m = BuildGridMenu(blocked))
        pop_up_grid_menu(m, form_, grid_, static_cast<int>(m->actions().size()));
}

void TVKGrid::MenuClick(const QString& name) {
    if (name.size() >= 2 && name.at(0) == QLatin1Char('N') && name.at(1).isDigit()) {
        LoadLayout(name.at(1).digitValue());
        return;
    }
    if (name == QLatin1String("GR")) {
        Tform_nastavitev_grida form(form_);
        form.set_db_grid(grid_);
        form.def_col = defaults;
        form.trenutna_nastavitev = current_slot;
        ReadSlotNames();
        for (int n = 1; n <= 8; ++n) {
            const QString& s = slot_names[static_cast<std::size_t>(n)];
            form.ime_gridov[static_cast<std::size_t>(n)] = s.isEmpty() ? QStringLiteral("Neimenovan-%1").arg(n) : s;
        }
        form.PrepovedanaPolja = PrepovedanaPolja;
        form.SplosnaPrepovedNabavnihPolj = SplosnaPrepovedNabavnihPolj;
        form.exec();
        if (form.nastavi > 0)
            AskSlotNameAndSave(form.nastavi);
        return;
    }
    if (name == QLatin1String("TP")) {
        if (grid_) {
            grid_->setProperty(kForbiddenFieldsProperty, PrepovedanaPolja);
            grid_->setProperty(kPurchaseBanProperty, SplosnaPrepovedNabavnihPolj);
        }
        open_table_printout(form_, grid_, QString());
        return;
    }
    if (name == QLatin1String("BA")) {
        open_colour_rules(target());
        LoadColourRules();
        if (grid_)
            grid_->viewport()->update();
    } else if (name == QLatin1String("GP"))
        open_extra_columns(target());
}

}  // namespace zeter::grids
