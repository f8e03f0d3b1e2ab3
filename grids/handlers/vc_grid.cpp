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

TVCGrid::TVCGrid(TVCtrlGrid* grid, QWidget* form, int number) : grid_(grid), form_(form) {
    key_ = vc_layout_key(form ? form->objectName() : QString(), grid ? grid->objectName() : QString(), number);
}

TVCGrid::~TVCGrid() {
    if (menu_)
        menu_->deleteLater();
}

void TVCGrid::ApplyStartLayout() {
    int n = read_setting(kGridiSection, key_, 0).toInt();
    if (const int forced = forced_start_slot(8))
        n = forced;
    default_widths.clear();
    if (grid_)
        for (int c = 0; c < grid_->columnCount(); ++c)
            default_widths.push_back(grid_->columnWidth(c));
    current_slot = n;
    if ((n >= 1 && n <= 8) || !PrepovedanaPolja.trimmed().isEmpty())
        LoadLayout(n);
}

bool TVCGrid::cache_has_widths(int slot) const {
    if (const std::vector<GridRow>* cache = grid_cache())
        for (const GridRow& r : *cache)
            if (r.slot == slot && r.column >= 0 && r.formgrid.compare(key_, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

bool TVCGrid::settings_slot_exists(int slot) const {
    return !read_gridi_text(slot_column_value(key_, slot, 0)).isEmpty();
}

void TVCGrid::LoadLayout(int slot) {
    if (!grid_)
        return;
    int n = slot;
    if (n > 4 && !grid_cache())
        n = 0;
    if (n > 4 && !cache_has_widths(n)) {
        n = read_setting(kGridiSection, key_, 0).toInt();
        if (n > 4)
            n = 0;
    }
    if (n >= 1 && n <= 4 && !settings_slot_exists(n)) {
        n = read_setting(kGridiSection, key_, 0).toInt();
        if (n > 4 || n < 0)
            n = 0;
        if (n >= 1 && !settings_slot_exists(n))
            n = 0;
    }
    current_slot = n;
    if (n > 4) {
        if (const std::vector<GridRow>* cache = grid_cache())
            for (const GridRow& r : *cache)
                if (r.slot == n && r.column >= 0 && r.column < grid_->columnCount() &&
                    r.formgrid.compare(key_, Qt::CaseInsensitive) == 0)
                    grid_->setColumnWidth(r.column, r.value.trimmed().toInt());
    } else if (n >= 1) {
        for (int c = 0; c < grid_->columnCount(); ++c) {
            const QString v = read_setting(kGridiSection, slot_column_value(key_, n, c), QStringLiteral("10")).toString();
            grid_->setColumnWidth(c, v.trimmed().toInt());
        }
    } else {
        for (int c = 0; c < grid_->columnCount() && c < static_cast<int>(default_widths.size()); ++c)
            grid_->setColumnWidth(c, default_widths[static_cast<std::size_t>(c)]);
    }
    write_slot_choice(key_, n);
}

void TVCGrid::SaveCurrentLayout() {
    bool stored = false;
    if (current_slot < 1) {
        slot_names[1] = QStringLiteral("Shranjena nastavitev");
        stored = StoreSlot(1);
        if (stored) {
            write_slot_choice(key_, 1);
            current_slot = 1;
        }
    } else {
        stored = StoreSlot(current_slot);
    }
    if (stored)
        show_info(QStringLiteral("Nastavitev je shranjena!"));
}

bool TVCGrid::StoreSlot(int n) {
    if (!grid_ || n < 1 || n > 8)
        return false;
    QString name = slot_names[static_cast<std::size_t>(n)];
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Shranjena oblika ");
    const int count = grid_->columnCount();
    if (n > 4) {
        const QString connection = grid_connection_name();
        if (connection.isEmpty()) {
            show_error(cannot_store_text());
            return false;
        }
        if (!ensure_grid_table(QStringLiteral("GRID"), connection))
            return false;
        QStringList widths;
        for (int i = 0; i < count; ++i)
            widths << QString::number(grid_->columnWidth(i));
        const std::vector<GridStatement> statements =
            grid_slot_statements(grid_program_name(), key_, QString(), n, name, widths);
        const bool ok = run_in_transaction(connection, statements);
        reload_grid_cache(1);
        return ok;
    }
    if (!write_gridi_text(slot_name_value(key_, n), name))
        return false;
    int i = 0;
    for (; i < count; ++i)
        if (!write_gridi_text(slot_column_value(key_, n, i), QString::number(grid_->columnWidth(i))))
            return false;
    for (; !read_gridi_text(slot_column_value(key_, n, i)).isEmpty(); ++i)
        if (!write_gridi_text(slot_column_value(key_, n, i), QString()))
            return false;
    return true;
}

bool TVCGrid::AskSlotNameAndSave(int n) {
    if (n < 1 || n > 8)
        return false;
    for (QString& s : slot_names)
        if (s == QLatin1String("prazno"))
            s.clear();
    SlotNameDialog d;
    d.lines = {n > 4 ? QStringLiteral("Obliko boste shranili za vse računalnike v mreži !!!")
                     : QStringLiteral("Obliko boste shranili samo v vaš računalnik!!!"),
               QStringLiteral("Pritisnite F9 za shranitev ozirom ESC za preklic"), QStringLiteral(" "),
               QStringLiteral("Vpišite ime shranjenega grida!")};
    d.field = QStringLiteral("Ime shranjenega grida");
    d.empty_error = QStringLiteral("Vnesite ime shranjenega grida!!!");
    QString name = slot_names[static_cast<std::size_t>(n)];
    if (!ask_slot_name(form_, d, name))
        return false;
    const QString old = slot_names[static_cast<std::size_t>(n)];
    slot_names[static_cast<std::size_t>(n)] = name;
    if (!StoreSlot(n)) {
        slot_names[static_cast<std::size_t>(n)] = old;
        return false;
    }
    write_slot_choice(key_, n);
    current_slot = n;
    return true;
}

void TVCGrid::ChooseSlotAndSave() {
    ReadSlotNames();
    QStringList items;
    for (int n = 1; n <= 8; ++n) {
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
        slot_names[static_cast<std::size_t>(n)] = read_gridi_text(slot_name_value(key_, n));
    for (int n = 5; n <= 8; ++n)
        slot_names[static_cast<std::size_t>(n)].clear();
    if (const std::vector<GridRow>* cache = grid_cache())
        for (const GridRow& r : *cache)
            if (r.column == -1 && r.slot >= 5 && r.slot <= 8 && r.formgrid.compare(key_, Qt::CaseInsensitive) == 0)
                slot_names[static_cast<std::size_t>(r.slot)] = r.value;
}

QMenu* TVCGrid::BuildGridMenu(bool) {
    ReadSlotNames();
    std::vector<GridMenuItem> items;
    items.push_back({QStringLiteral("N0"), QStringLiteral("&0. Osnovna nastavitev v programu "), current_slot == 0,
                     true, {}});
    add_slot_items(items, slot_names.data(), 8, current_slot);
    items.push_back({QStringLiteral("GR"), QStringLiteral("&A. Naredi novo nastavitev"), false, true, {}});
    if (menu_)
        menu_->deleteLater();
    menu_ = make_grid_menu(grid_, items, [this](const QString& name) { MenuClick(name); });
    return menu_;
}

void TVCGrid::ShowGridMenu(bool blocked) {
    if (QMenu* m = BuildGridMenu(blocked))
        pop_up_grid_menu(m, form_, grid_, static_cast<int>(m->actions().size()));
}

void TVCGrid::MenuClick(const QString& name) {
    if (name.size() >= 2 && name.at(0) == QLatin1Char('N') && name.at(1).isDigit())
        LoadLayout(name.at(1).digitValue());
    else if (name == QLatin1String("GR"))
        ChooseSlotAndSave();
}

}  // namespace zeter::grids
