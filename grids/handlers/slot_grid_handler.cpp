/*
 * Carries out what the grid handlers have in common: building the menu, dispatching a clicked
 * item, and naming and storing layout slots. A click goes through MenuClick to a slot load, the
 * columns form or a table command, with derived classes supplying the loading and storing through
 * virtual methods. Saving runs from name_and_store or quick_save to store_slot, and a newly chosen
 * slot becomes current only after that succeeded. slot_names is shared state: the menu and the
 * columns form are filled from it, and storing takes the slot's name from it.
 */
#include "grids/handlers/slot_grid_handler.h"

#include "core/ui/messages.h"
#include "forms/interfaces/grid_outputs.h"
#include "grids/columns/form_nastavitev_grida.h"
#include "grids/extra/extra_columns.h"
#include "grids/handlers/slot_dialogs.h"
#include "grids/layout/grid_store.h"
#include "grids/layout/gridi_settings.h"
#include "grids/menu/grid_menu.h"
#include "grids/printouts/printout_store.h"
#include "grids/rules/rule_painter.h"

#include <QAbstractItemView>
#include <QMenu>

namespace zeter::grids {

SlotGridHandler::SlotGridHandler(Kind kind, QAbstractItemView* view, QWidget* form, const LayoutKeys& keys)
    : form_(form), keys_(keys), kind_(kind), view_(view) {}

SlotGridHandler::~SlotGridHandler() {
    // The menu belongs to the widget it was built for and may be gone already; the QPointer is
    // null then.
    if (menu_)
        menu_->deleteLater();
}

GridCommandTarget SlotGridHandler::target() const {
    return {form_, view_, keys_.layout, keys_.form, keys_.grid, kind_ == Kind::Cx};
}

std::vector<GridMenuItem> SlotGridHandler::slot_menu_items(int slot_count) const {
    std::vector<GridMenuItem> items;
    items.push_back({QStringLiteral("N0"), QStringLiteral("&0. Osnovna nastavitev v programu "), current_slot == 0,
                     true, {}});
    add_slot_items(items, slot_names.data(), slot_count, current_slot);
    return items;
}

bool SlotGridHandler::add_table_items(std::vector<GridMenuItem>& items, bool columns_enabled) const {
    items.push_back({QStringLiteral("GR"), QStringLiteral("&A. Nastavitve preglednice"), false, columns_enabled, {}});
    items.push_back({QStringLiteral("TP"), QStringLiteral("&B. Tiskanje podatkov iz tabele"), false, true, {}});
    return add_parameter_items(items, target());
}

QMenu* SlotGridHandler::install_menu(QWidget* owner, const std::vector<GridMenuItem>& items) {
    // Just the latest menu is kept. The previous one is deleted from the event loop, so a click
    // still being handled can finish.
    if (menu_)
        menu_->deleteLater();
    menu_ = make_grid_menu(owner, items, [this](const QString& name) { MenuClick(name); });
    return menu_;
}

void SlotGridHandler::ShowGridMenu(bool blocked) {
    if (QMenu* m = BuildGridMenu(blocked))
        pop_up_grid_menu(m, form_, view_, static_cast<int>(m->actions().size()));
}

void SlotGridHandler::MenuClick(const QString& name) {
    if (const std::optional<int> slot = slot_of_menu_item(name, kind_ == Kind::Cx)) {
        load_menu_slot(*slot);
        return;
    }
    if (name == QLatin1String("GR")) {
        columns_command();
        return;
    }
    // Typed grids have no table commands, so names other than a slot or GR are ignored for them.
    if (kind_ == Kind::Typed)
        return;
    if (name == QLatin1String("TP"))
        table_printout();
    else if (name == QLatin1String("BA"))
        colouring_command();
    else if (name == QLatin1String("GP"))
        open_extra_columns(target());
    else
        other_command(name);
}

void SlotGridHandler::columns_command() {
    Tform_nastavitev_grida form(form_);
    attach_columns_form(form);
    form.def_col = defaults;
    form.trenutna_nastavitev = current_slot;
    ReadSlotNames();
    const int slot_count = kind_ == Kind::Cx ? 12 : 8;
    // Index 0 is skipped because slot 0 has no name of its own. A slot without a name is shown by
    // number, so slot 3 reads Neimenovan-3, while slot_names itself stays blank.
    for (int n = 1; n <= slot_count; ++n) {
        const QString& s = slot_names[static_cast<std::size_t>(n)];
        form.ime_gridov[static_cast<std::size_t>(n)] = s.isEmpty() ? QStringLiteral("Neimenovan-%1").arg(n) : s;
    }
    form.PrepovedanaPolja = PrepovedanaPolja;
    form.SplosnaPrepovedNabavnihPolj = SplosnaPrepovedNabavnihPolj;
    form.exec();
    // A positive nastavi is the slot to save into; its name is asked for after the form has
    // closed.
    if (form.nastavi > 0)
        AskSlotNameAndSave(form.nastavi);
}

void SlotGridHandler::table_printout() {
    if (view_) {
        // The call below has no argument for the field bans, so they are set on the grid first, as
        // properties.
        view_->setProperty(kForbiddenFieldsProperty, PrepovedanaPolja);
        view_->setProperty(kPurchaseBanProperty, SplosnaPrepovedNabavnihPolj);
    }
    open_table_printout(form_, view_, QString());
}

void SlotGridHandler::colouring_command() {
    open_colour_rules(target());
    // The rules may have changed in the dialog, so they are loaded before the repaint. The cells
    // are painted on the viewport, not on the view itself.
    LoadColourRules();
    if (view_)
        view_->viewport()->update();
}

bool SlotGridHandler::store_named_slot(int n, const QString& name, const SlotNameDialog&) {
    // store_slot takes the name from slot_names, so the new name goes in first and the old one is
    // put back when storing fails.
    const QString old = slot_names[static_cast<std::size_t>(n)];
    slot_names[static_cast<std::size_t>(n)] = name;
    if (store_slot(n))
        return true;
    slot_names[static_cast<std::size_t>(n)] = old;
    return false;
}

bool SlotGridHandler::name_and_store(int n, SlotNameDialog& dialog) {
    QString name = slot_names[static_cast<std::size_t>(n)];
    // A cancel ends here before anything is stored. The start choice and current_slot change only
    // for a slot that was really stored. n must be an index of slot_names.
    if (!ask_slot_name(form_, dialog, name) || !store_named_slot(n, name, dialog))
        return false;
    write_slot_choice(keys_.layout, n);
    current_slot = n;
    return true;
}

void SlotGridHandler::quick_save(const QString& done_text) {
    bool stored = false;
    // Slot 0 is the program's own layout and can't be stored into, so a save from there goes to
    // slot 1 under a fixed name. With slot 3 applied, slot 3 is overwritten and the start choice
    // stays as it is.
    if (current_slot < 1) {
        slot_names[1] = QStringLiteral("Shranjena nastavitev");
        stored = store_slot(1);
        if (stored) {
            write_slot_choice(keys_.layout, 1);
            current_slot = 1;
        }
    } else {
        stored = store_slot(current_slot);
    }
    if (stored)
        show_info(done_text);
}

bool SlotGridHandler::store_slot_entries(int n, const QStringList& entries) {
    QString name = slot_names[static_cast<std::size_t>(n)];
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Shranjena oblika ");
    if (n > 4) {
        const QString connection = grid_connection_name();
        if (connection.isEmpty()) {
            show_error(cannot_store_text());
            return false;
        }
        if (!ensure_grid_table(QStringLiteral("GRID"), connection))
            return false;
        const std::vector<GridStatement> statements =
            grid_slot_statements(grid_program_name(), keys_.layout, keys_.base, n, name, entries);
        const bool ok = run_in_transaction(connection, statements);
        // Reloaded after a failure too, so the cache follows what the database holds.
        reload_grid_cache(1);
        return ok;
    }
    // Copies under the base key are removed while the values are written under the layout key.
    // Typed grids have no base key, so nothing is deleted for them.
    const bool distinct = !keys_.base.isEmpty() && keys_.base != keys_.layout;
    if (distinct)
        delete_gridi_value(slot_name_value(keys_.base, n));
    if (!write_gridi_text(slot_name_value(keys_.layout, n), name))
        return false;
    int i = 0;
    for (; i < static_cast<int>(entries.size()); ++i) {
        if (distinct)
            delete_gridi_value(slot_column_value(keys_.base, n, i));
        if (!write_gridi_text(slot_column_value(keys_.layout, n, i), entries.at(i)))
            return false;
    }
    // Blanks what a wider earlier layout left behind. With 7 columns stored before and 5 now,
    // values 5 and 6 are emptied and the empty value 7 ends the loop. Values are numbered without
    // gaps, so the first blank one marks the end.
    for (; !read_gridi_text(slot_column_value(keys_.layout, n, i)).isEmpty(); ++i) {
        if (distinct)
            delete_gridi_value(slot_column_value(keys_.base, n, i));
        if (!write_gridi_text(slot_column_value(keys_.layout, n, i), QString()))
            return false;
    }
    return true;
}

}  // namespace zeter::grids
