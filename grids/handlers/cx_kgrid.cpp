/*
 * Runs the saved layouts of one cx grid: it reads the view's columns, captions and widths into
 * numbered slots, writes them to the CXGRID table or, for an Oracle driver, to the settings store,
 * and puts them back. ApplyStartLayout first remembers the program's own columns and then loads a
 * slot, because LoadLayout falls back on those columns when no usable layout turns up. The members
 * current_slot, station_own and forced describe the layout in use and steer the next save. A
 * user's change sets layout_changed, which decides whether AutoSaveOnClose stores anything. The
 * same handler builds the grid menu, keeps the record-count footer, and prints and exports.
 */
#include "grids/handlers/cx_kgrid.h"

#include "core/files/spreadsheet_format.h"
#include "core/settings/program_parameters.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"
#include "forms/interfaces/grid_outputs.h"
#include "grids/columns/form_nastavitev_grida.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/cx/view_stream.h"
#include "grids/extra/extra_columns.h"
#include "grids/handlers/slot_dialogs.h"
#include "grids/layout/grid_store.h"
#include "grids/layout/gridi_settings.h"
#include "grids/menu/grid_menu.h"
#include "grids/printouts/printout_store.h"
#include "grids/rules/rule_painter.h"
#include "forms/binding/dataset_table_model.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>
#include <optional>

namespace zeter::grids {

namespace {

// Doubles as stored data: StoreSlot writes it as the name of slot -1 and SaveLayoutAs matches it
// in OPIS when deleting, so rows saved under another text would no longer be found by that delete.
const QString kAutoName = QStringLiteral("Avtomatsko shranjena");
const QString kCxSection = QStringLiteral("CXGRID");

// Column changes on such forms are not recorded as layout changes, so AutoSaveOnClose leaves them
// alone.
bool multi_select_form(const QWidget* form) {
    return form && form->objectName().contains(QStringLiteral("fIzbiraVecZapisov"), Qt::CaseInsensitive);
}

// True when stripping the copy suffix alters the name. Such a view needs its name translated
// inside the stream on both load and save.
bool ends_in_copy_number(const QString& name) { return strip_copy_suffix(name) != name; }

}  // namespace

// The colouring object must exist before LoadColourRules uses it. Both connections capture this
// and take the view as context, so their handles are kept for the destructor.
TcxKGrid::TcxKGrid(CxGridView* view, QWidget* form, bool colouring)
    : SlotGridHandler(Kind::Cx, view, form, layout_keys(form, view ? view->objectName() : QString(), true)) {
    BarvajZePobarvane = colouring;
    // Cut to 20 characters, and the same cut value is used both for writing POSTAJA and for
    // comparing cached rows, so the two agree.
    workstation = station_name().left(20);
    const TDatoteke* defs = table_definitions();
    oracle = defs && defs->driver == QLatin1Char('O');
    if (view) {
        changed_ = QObject::connect(view, &CxGridView::layout_changed_by_user, view, [this] {
            if (!multi_select_form(form_))
                layout_changed = true;
        });
        // A model reset can change the record counts, so the footer text is worked out again.
        reset_ = QObject::connect(view->proxy(), &QAbstractItemModel::modelReset, view, [this] { refresh_footer(); });
    }
    colouring_ = std::make_unique<GridColouring>(RuleGrid::Cx);
    colouring_->BarvajZePobarvane = colouring;
    LoadColourRules();
    LoadExtraColumns();
}

// Rules are looked up by form, grid, workstation and user. The view is only touched when at least
// one rule was loaded.
void TcxKGrid::LoadColourRules() {
    colouring_->load(keys_.form, keys_.grid, workstation, current_company().user.left(20));
    if (!colouring_->rules.empty())
        colouring_->install(view());
}

// Starts by dropping the former extra columns, so every early return leaves the grid without them.
// A dataset without fields counts as not ready, and nothing is attached.
void TcxKGrid::LoadExtraColumns() {
    extra_.reset();
    auto* model = view() ? view()->dataset_model() : nullptr;
    if (!model || !model->dataset() || model->dataset()->field_count() == 0 || !program_parameters_available())
        return;
    // For cx grids the switch must exist as well.
    const QString name = QStringLiteral("NASTAVITVE_DODATNIH_POLJ_NA_GRIDU");
    if (!program_parameters()->value(name))
        return;
    // Preset to false, so the columns stay off unless the parameter lookup delivers a true value.
    QVariant on = false;
    get_program_parameter(name, on);
    memdata::MemDataset* cache = settings_cache(7);
    if (!on.toBool() || !cache)
        return;
    const std::optional<ExtraDefinition> definition = find_extra_definition(
        *cache, keys_.form, keys_.grid, workstation, current_company().user.left(20), current_company().user_id);
    if (!definition)
        return;
    // Built in a local pointer and moved to extra_ only after set_up has succeeded and the columns
    // are attached. A definition that cannot be set up therefore leaves extra_ empty.
    auto extra = std::make_unique<ExtraColumns>(RuleGrid::Cx, model->dataset());
    if (!extra->set_up(*definition))
        return;
    extra->attach(view());
    extra_ = std::move(extra);
}

// The view is the context of both connections and may outlive this handler. Without the
// disconnects a later signal would run a lambda holding a dangling this.
TcxKGrid::~TcxKGrid() {
    QObject::disconnect(changed_);
    QObject::disconnect(reset_);
}

// The unchecked cast rests on the constructor, which takes nothing but a CxGridView.
CxGridView* TcxKGrid::view() const { return static_cast<CxGridView*>(item_view()); }

bool TcxKGrid::hidden_by_rules(const QString& field) const {
    return field_must_hide(field, PrepovedanaPolja, SplosnaPrepovedNabavnihPolj);
}

// Takes a picture of the columns as the program set them, so it has to run before a stored layout
// changes the view. Columns are kept in display order, and fields forbidden by the rules are
// remembered as hidden.
void TcxKGrid::remember_defaults() {
    defaults.clear();
    if (view()) {
        const ViewState s = capture_view(*view());
        std::vector<ViewColumnState> cols = s.columns;
        std::stable_sort(cols.begin(), cols.end(),
                         [](const ViewColumnState& a, const ViewColumnState& b) { return a.position < b.position; });
        for (const ViewColumnState& c : cols)
            defaults.push_back({c.visible && !hidden_by_rules(c.field), c.caption, c.field, c.width});
    }
    defaults_remembered = true;
}

// Slot numbers: -1 is the automatic save, 0 asks for a forced shared layout, 1 to 4 belong to the
// workstation, and 5 to 12 can be shared. A non-zero forced start slot overrides the user's
// remembered choice.
void TcxKGrid::ApplyStartLayout() {
    remember_defaults();
    ReadSlotNames();
    int n = read_slot_choice(keys_);
    if (const int f = forced_start_slot(12))
        n = f;
    current_slot = n;
    // With forbidden fields set, LoadLayout runs even for a slot outside the range, because
    // applying a layout or the defaults is what hides those fields.
    if ((n >= -1 && n <= 12) || !PrepovedanaPolja.trimmed().isEmpty())
        LoadLayout(n);
    // Keeps the slot that was asked for, whereas LoadLayout may have set current_slot to another
    // one, or to 0 when it fell back.
    start_slot = n;
}

// An empty station finds shared rows. The result points into the cache, so it must not be kept
// across a cache reload.
const CxGridRow* TcxKGrid::find_row(const QString& key, const QString& station, int slot) const {
    const std::vector<CxGridRow>* cache = cx_cache();
    if (!cache)
        return nullptr;
    for (const CxGridRow& r : *cache)
        if (r.slot == slot && r.formgrid.compare(key, Qt::CaseInsensitive) == 0 &&
            r.station.compare(station, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// Only shared rows in slots above 4 can be forced on everyone. The first match in cache order
// wins.
const CxGridRow* TcxKGrid::find_forced(const QString& key) const {
    const std::vector<CxGridRow>* cache = cx_cache();
    if (!cache)
        return nullptr;
    for (const CxGridRow& r : *cache)
        if (r.slot > 4 && r.forced != 0 && r.station.isEmpty() && r.formgrid.compare(key, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// Rebuilds the column list from the remembered defaults, while the rest of the captured state goes
// back to the view unchanged.
void TcxKGrid::apply_defaults() {
    if (!view())
        return;
    if (!defaults_remembered)
        remember_defaults();
    // The program's columns only: the view keeps its grouping, sorting and filter.
    ViewState s = capture_view(*view());
    s.view = view()->objectName();
    s.columns.clear();
    QHash<QString, int> seen;
    for (int i = 0; i < static_cast<int>(defaults.size()); ++i) {
        const def_col_rec& d = defaults[static_cast<std::size_t>(i)];
        // Tells apart several columns bound to the same field, ignoring case: for fields A, B, a
        // the occurrences are 1, 1, 2.
        const int occurrence = ++seen[d.d_field.toUpper()];
        s.columns.push_back({d.d_field, d.d_title, d.d_width, d.d_visible, i, occurrence});
    }
    apply_view(*view(), s, [this](const QString& f) { return hidden_by_rules(f); });
}

// Returns true only when a stored layout was applied; otherwise the program's own columns are
// shown and current_slot becomes 0. Without a view, or without the cache on a non-Oracle server,
// it returns false and changes nothing.
bool TcxKGrid::LoadLayout(int n) {
    if (!view())
        return false;
    QByteArray gdata;
    QString cdata;
    bool found = false;
    int slot = n;
    if (oracle) {
        // Layouts of Oracle servers live in the settings store.
        for (const QString& key : {keys_.layout, keys_.base}) {
            // The layout key is tried before the base key, and the first with data ends the loop.
            // Slot 3 is read from the key followed by -3-GDATA and -3-CDATA.
            gdata = read_setting_binary(kCxSection, key + QStringLiteral("-%1-GDATA").arg(n)).left(32768);
            cdata = QString::fromUtf8(
                read_setting_binary(kCxSection, key + QStringLiteral("-%1-CDATA").arg(n)).left(32768));
            if (!gdata.isEmpty())
                break;
        }
        found = !gdata.isEmpty();
        current_slot = n;
        station_own = true;
        forced = false;
    } else {
        if (!cx_cache())
            return false;
        const CxGridRow* row = nullptr;
        // The workstation's own row wins over a shared one, and within each the layout key wins
        // over the base key. Shared rows are considered only above slot 4, so slot 2 of another
        // workstation is never picked up.
        if (n != 0) {
            row = find_row(keys_.layout, workstation, n);
            if (!row)
                row = find_row(keys_.base, workstation, n);
            if (!row && n > 4)
                row = find_row(keys_.layout, {}, n);
            if (!row && n > 4)
                row = find_row(keys_.base, {}, n);
        } else {
            row = find_forced(keys_.layout);
            if (!row)
                row = find_forced(keys_.base);
        }
        if (row) {
            // For a forced layout this replaces the requested 0 with the real slot, so that 7, for
            // example, ends up in current_slot.
            slot = row->slot;
            gdata = row->gdata;
            cdata = QString::fromUtf8(row->cdata);
            found = true;
            // Taken from the row found, so a later StoreSlot keeps the layout shared or forced as
            // it was.
            station_own = !row->station.isEmpty();
            forced = row->forced != 0;
        }
    }
    std::optional<ViewState> state;
    if (found && !gdata.isEmpty() && !cdata.isEmpty()) {
        // The stream carries the view's name, so it is translated for a numbered copy of the view
        // before it is parsed.
        if (ends_in_copy_number(view()->objectName()))
            RenameInViewStream(gdata, false);
        state = parse_view_stream(gdata);
    }
    // A layout without a column the view still has would leave the grid empty: it counts
    // as missing, like a corrupt one.
    if (state && std::none_of(state->columns.begin(), state->columns.end(), [this](const ViewColumnState& c) {
            return view()->column_of_field(c.field) >= 0;
        }))
        state.reset();
    layout_changed = false;
    if (state) {
        current_slot = slot;
        // Captions are matched to columns by position, as StoreSlot wrote them. For "A", an empty
        // line and "C", the second column keeps the caption from the stream; surplus captions are
        // ignored.
        const QStringList captions = cdata.split(QLatin1Char('\n'));
        for (int i = 0; i < static_cast<int>(state->columns.size()) && i < captions.size(); ++i)
            if (!captions.at(i).isEmpty())
                state->columns[static_cast<std::size_t>(i)].caption = captions.at(i);
        apply_view(*view(), *state, [this](const QString& f) { return hidden_by_rules(f); });
        // Cleared again after applying, so that a change signalled while the view was being
        // rearranged does not count as the user's.
        layout_changed = false;
        return true;
    }
    // Missing, empty or not our layout: the program's own columns.
    current_slot = 0;
    station_own = false;
    forced = false;
    apply_defaults();
    layout_changed = false;
    return false;
}

// The saving flag gives the direction of the renaming: true before the stream is stored, false
// after it is read. Returns false without a view.
bool TcxKGrid::RenameInViewStream(QByteArray& stream, bool saving) const {
    return view() && rename_in_view_stream(stream, view()->objectName(), saving);
}

// An empty station in the row is what marks it as shared; find_row and find_forced look for
// exactly that.
GridStatement TcxKGrid::WriteLayoutRow(int slot, const QString& name, const QByteArray& gdata,
                                       const QString& cdata) const {
    return cx_layout_insert(
        {grid_program_name(), keys_.layout, slot, name, station_own ? workstation : QString(), forced, gdata, cdata});
}

// Stores the present view in slot -1 or 1 to 12 and refuses 0, which is no storage place. An empty
// name falls back to the slot's known name and then to a fixed text. With quiet set, a missing
// connection is not reported.
bool TcxKGrid::StoreSlot(int n, const QString& given_name, bool quiet) {
    if (!view() || n < -1 || n > 12 || n == 0)
        return false;
    QString name = n == -1 ? kAutoName : given_name;
    if (name.isEmpty() && n > 0)
        name = slot_names[static_cast<std::size_t>(n)];
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Shranjena oblika");
    // Slot -1 falls under this too, so automatic saves always belong to the workstation.
    if (n <= 4) {
        station_own = true;
        forced = false;
    }
    ViewState state = capture_view(*view());
    // Collected in the same order as the columns in the stream; LoadLayout relies on that to give
    // each caption back to its column.
    QStringList captions;
    for (const ViewColumnState& c : state.columns)
        captions << c.caption;
    QByteArray gdata = view_stream(state);
    if (ends_in_copy_number(view()->objectName()))
        RenameInViewStream(gdata, true);
    const QString cdata = captions.join(QLatin1Char('\n'));
    if (oracle) {
        // The three values are separate writes joined by &&, so the first failure stops the rest
        // and is reported as false.
        const QString k = keys_.layout + QStringLiteral("-%1-").arg(n);
        return write_setting(kCxSection, k + QStringLiteral("IME"), name) &&
               write_setting_binary(kCxSection, k + QStringLiteral("GDATA"), gdata) &&
               write_setting_binary(kCxSection, k + QStringLiteral("CDATA"), cdata.toUtf8());
    }
    const QString connection = cx_connection_name();
    if (connection.isEmpty()) {
        if (!quiet)
            show_error(cannot_store_text());
        return false;
    }
    if (!ensure_grid_table(QStringLiteral("CXGRID"), connection))
        return false;
    const QString program = grid_program_name();
    std::vector<GridStatement> statements;
    // The old row is removed under both keys before the new one is inserted under the layout key,
    // so a row left under the base key cannot linger in the same slot.
    GridStatement del{QStringLiteral("DELETE FROM CXGRID WHERE IME_PROGRAMA = ? AND ST_GRIDA = ? AND "
                                     "(FORMGRID = ? OR FORMGRID = ?)"),
                      {{{}, program}, {{}, n}, {{}, keys_.layout}, {{}, keys_.base}}};
    // A workstation's save removes only its own row. A shared save has no such condition and
    // clears the slot for every workstation, whose own rows LoadLayout would otherwise prefer to
    // the shared one.
    if (station_own) {
        del.sql += QStringLiteral(" AND POSTAJA = ?");
        del.params.push_back({{}, workstation});
    }
    statements.push_back(del);
    // Has to come before the insert: it clears the mark on all rows of this grid, and the new row
    // then becomes the only forced one.
    if (forced)
        statements.push_back({QStringLiteral("UPDATE CXGRID SET FORSIRAJ = 0 WHERE IME_PROGRAMA = ? AND "
                                             "(FORMGRID = ? OR FORMGRID = ?)"),
                              {{{}, program}, {{}, keys_.layout}, {{}, keys_.base}}});
    statements.push_back(WriteLayoutRow(n, name, gdata, cdata));
    // Delete, update and insert go through one transaction, so a failed insert should not cost the
    // user the former layout. The caches are reloaded whether it succeeds or not.
    const bool ok = run_in_transaction(connection, statements);
    reload_grid_cache(4);
    reload_grid_cache(5);
    return ok;
}

// Sharing is offered only from slot 5 up. layout_changed is cleared only after a successful save,
// so a cancelled dialog still leaves the change for AutoSaveOnClose.
bool TcxKGrid::AskSlotNameAndSave(int n) {
    if (n < 1 || n > 12)
        return false;
    SlotNameDialog d = slot_name_dialog(n, SlotNameTexts::Cx);
    d.sharing = n > 4;
    d.forced = forced;
    if (!name_and_store(n, d))
        return false;
    layout_changed = false;
    return true;
}

// StoreSlot reads station_own and forced from the members, so they are set first and put back if
// the save fails. The name list is updated only after success.
bool TcxKGrid::store_named_slot(int n, const QString& name, const SlotNameDialog& d) {
    const bool old_own = station_own;
    const bool old_forced = forced;
    if (n <= 4) {
        station_own = true;
        forced = false;
    } else {
        station_own = d.station_own;
        forced = d.forced;
    }
    if (!StoreSlot(n, name)) {
        station_own = old_own;
        forced = old_forced;
        return false;
    }
    slot_names[static_cast<std::size_t>(n)] = name;
    return true;
}

// The values must stand in the order of the question marks in the SQL. The cache is reloaded even
// after a failed statement.
bool TcxKGrid::delete_rows(const QString& sql, const std::vector<QVariant>& values) {
    const QString connection = cx_connection_name();
    if (connection.isEmpty()) {
        show_error(cannot_store_text());
        return false;
    }
    GridStatement s{sql, {}};
    for (const QVariant& v : values)
        s.params.push_back({{}, v});
    const bool ok = run_in_transaction(connection, {s});
    reload_grid_cache(4);
    return ok;
}

void TcxKGrid::SaveLayoutAs() {
    ReadSlotNames();
    paramdialog::TForm_ekran dialog(form_, QStringLiteral("Shranitev preglednice"));
    dialog.dodaj_text(QStringLiteral("Izberite, kam boste shranili nastavitev preglednice."));
    dialog.dodaj_text(QStringLiteral(" "));
    QStringList items;
    for (int n = 1; n <= 12; ++n)
        items << slot_names[static_cast<std::size_t>(n)] +
                     (n <= 4 ? QStringLiteral(" (Samo za ta računalnik)") : QStringLiteral(" (Skupno)"));
    // The radio group counts from 0 and the slots from 1: slot 3 is preselected as index 2 and
    // comes back as 3. Slots 0 and -1 give a negative index, meaning nothing is chosen.
    int chosen = current_slot - 1;
    dialog.add_radiogroup(QStringLiteral("Kam shranim preglednico"), items, chosen, current_slot - 1);
    bool delete_chosen = false;
    bool delete_auto = false;
    const bool tq = current_company().DatotekeImeProg == QLatin1String("TQ");
    if (tq) {
        dialog.add_checkbox(QStringLiteral("Ne shranjujem, pobrišem izbrano nastavitev"), delete_chosen, false);
        dialog.add_checkbox(QStringLiteral("Ne shranjujem, pobrišem avtomatsko shranjeno nastavitev"), delete_auto,
                            false);
    }
    for (;;) {
        if (dialog.ShowModal() == paramdialog::kPrekini)
            return;
        // Deleting the automatic save is the one action that needs no chosen slot.
        if (chosen < 0 && !delete_auto) {
            dialog.javi_napako(QStringLiteral("Izberite mesto za shranitev!"), &chosen);
            continue;
        }
        break;
    }
    const int slot = chosen + 1;
    const QString program = grid_program_name();
    if (delete_chosen) {
        // With nothing chosen the slot is below 1 and must not index slot_names. An unnamed slot
        // ends the command, since the delete matches on the name as well.
        const QString name = slot >= 1 ? slot_names[static_cast<std::size_t>(slot)] : QString();
        if (name.isEmpty() || !ask_confirmation(QStringLiteral("Ali zares pobrišem nastavitev ") + name + "?"))
            return;
        QString sql = QStringLiteral("DELETE FROM CXGRID WHERE IME_PROGRAMA = ?");
        std::vector<QVariant> values{program};
        if (station_own) {
            sql += QStringLiteral(" AND POSTAJA = ?");
            values.push_back(workstation);
        }
        // The conditions are appended in step with the values: program, then the workstation if
        // used, then slot, key and name.
        sql += QStringLiteral(" AND ST_GRIDA = ? AND FORMGRID = ? AND OPIS = ?");
        values.insert(values.end(), {slot, keys_.layout, name});
        delete_rows(sql, values);
        return;
    }
    if (delete_auto) {
        if (!ask_confirmation(QStringLiteral("Ali zares pobrišem avtomatsko shranjeno nastavitev?")))
            return;
        delete_rows(QStringLiteral("DELETE FROM CXGRID WHERE IME_PROGRAMA = ? AND POSTAJA = ? AND ST_GRIDA = -1 "
                                   "AND FORMGRID = ? AND OPIS = ?"),
                    {program, workstation, keys_.layout, kAutoName});
        return;
    }
    AskSlotNameAndSave(slot);
}

// Layouts in slots above 4 are never overwritten on closing. A changed program layout, slot 0,
// goes to slot -1, while slots -1 and 1 to 4 are saved back to themselves.
void TcxKGrid::AutoSaveOnClose() {
    if (current_slot > 4 || !layout_changed)
        return;
    const int slot = current_slot == 0 ? -1 : current_slot;
    if (!oracle && cx_connection_name().isEmpty()) {
        // The user's column changes are lost: told once in the program's run.
        if (take_auto_save_notice())
            show_warning(cannot_auto_save_text());
        return;
    }
    if (!StoreSlot(slot, {}, true))
        return;
    // Remembers the slot as the user's choice, so columns first saved to -1 are what the next
    // start asks for.
    write_slot_choice(keys_.layout, slot);
    current_slot = slot;
    layout_changed = false;
}

// Refills slot_names from scratch. On Oracle only slots 1 to 12 are read, so auto_saved_exists
// stays false and the menu gets no entry for the automatic save.
void TcxKGrid::ReadSlotNames() {
    for (QString& s : slot_names)
        s.clear();
    auto_saved_exists = false;
    if (oracle) {
        for (int n = 1; n <= 12; ++n) {
            QString v = read_setting(kCxSection, keys_.layout + QStringLiteral("-%1-IME").arg(n), QString()).toString();
            if (v.isEmpty() && keys_.base != keys_.layout)
                v = read_setting(kCxSection, keys_.base + QStringLiteral("-%1-IME").arg(n), QString()).toString();
            slot_names[static_cast<std::size_t>(n)] = v;
        }
        return;
    }
    const std::vector<CxGridRow>* cache = cx_cache();
    if (!cache)
        return;
    for (const QString& key : {keys_.layout, keys_.base}) {
        for (const CxGridRow& r : *cache) {
            if (r.formgrid.compare(key, Qt::CaseInsensitive) != 0)
                continue;
            if (r.station.compare(workstation, Qt::CaseInsensitive) == 0) {
                if (r.slot == -1)
                    auto_saved_exists = true;
                else if (r.slot >= 1 && r.slot <= 12)
                    slot_names[static_cast<std::size_t>(r.slot)] = r.name;
            }
        }
        // Runs after the workstation's rows and fills only names still empty, so a shared layout
        // in slots 5 to 12 does not replace the name of an own one.
        for (const CxGridRow& r : *cache)
            if (r.formgrid.compare(key, Qt::CaseInsensitive) == 0 && r.station.isEmpty() && r.slot >= 5 &&
                r.slot <= 12 && slot_names[static_cast<std::size_t>(r.slot)].isEmpty())
                slot_names[static_cast<std::size_t>(r.slot)] = r.name;
        // When both keys are equal a second pass would only repeat the first.
        if (keys_.base == keys_.layout)
            break;
    }
}

// Any negative argument is normalised to -1: for the counts it means count live from the view, for
// the column it means no footer. A column beyond the last one is ignored and the former setting
// stays.
void TcxKGrid::SetRecordCountColumn(int column, int record_count, int visible) {
    if (!view() || column >= view()->proxy()->columnCount())
        return;
    total_count = record_count < 0 ? -1 : record_count;
    visible_count = visible < 0 ? -1 : visible;
    record_count_column = column < 0 ? -1 : column;
    refresh_footer();
}

// Each count can be fixed or live on its own. With both at -1 and 3 of 10 records passing the
// filter, the text is "3 / 10".
QString TcxKGrid::RecordCountText() const {
    if (!view())
        return {};
    const int shown = visible_count < 0 ? view()->proxy()->filtered_count() : visible_count;
    const int all = total_count < 0 ? view()->proxy()->record_count() : total_count;
    return QString::number(shown) + QStringLiteral(" / ") + QString::number(all);
}

void TcxKGrid::refresh_footer() {
    if (!view())
        return;
    if (record_count_column < 0) {
        // The footer is removed only if one is set, which spares the view a needless update on
        // each model reset.
        if (view()->footer_column() >= 0)
            view()->set_footer(-1, {});
        return;
    }
    const QString text = RecordCountText();
    // Leaves 15 pixels beside the text: a text 40 wide needs a section of 55. The column is only
    // ever widened, never narrowed.
    const int needed = view()->fontMetrics().horizontalAdvance(text) + 15;
    if (view()->header()->sectionSize(record_count_column) < needed) {
        // The widening comes from the program and not from the user, so it is bracketed by
        // set_applying, which must be switched off again afterwards.
        view()->set_applying(true);
        view()->header()->resizeSection(record_count_column, needed);
        view()->set_applying(false);
    }
    view()->set_footer(record_count_column, text);
}

// A restricted menu leaves out the slot entries, and changing the table also requires the view's
// customizing right. Returns null when add_table_items refuses. The slot names are read afresh, so
// saves made since the last opening show up.
QMenu* TcxKGrid::BuildGridMenu(bool restricted) {
    ReadSlotNames();
    std::vector<GridMenuItem> items = slot_menu_items(0);
    if (!restricted) {
        if (auto_saved_exists)
            items.push_back({QStringLiteral("N_A"), kAutoName, current_slot == -1, true, {}});
        add_slot_items(items, slot_names.data(), 12, current_slot);
    }
    const bool customizing = !view() || view()->user_rights().customizing;
    if (!add_table_items(items, !restricted && customizing))
        return nullptr;
    if (program_parameters_available()) {
        items.push_back({QStringLiteral("TG"), QStringLiteral("&T. Tiskaj preglednico"), false, true, {}});
        items.push_back({QStringLiteral("XG"), QStringLiteral("&X. Izvozi preglednico v Excel"), false, true, {}});
        items.push_back({});
        const bool on = view() && view()->grid_mode();
        // The caption names the action, the opposite of the present state, since the command
        // toggles grid mode.
        items.push_back({QStringLiteral("GG"),
                         on ? QStringLiteral("&G.Izklopi hitri pregled") : QStringLiteral("&G.Vklopi hitri pregled"),
                         false, true, {}});
    }
    return install_menu(form_ ? form_.data() : view(), items);
}

// The choice is remembered even when LoadLayout fell back to the program's columns. Zero is
// accepted and leads to the forced layout or the defaults.
void TcxKGrid::load_menu_slot(int n) {
    if (n < -1 || n > 12)
        return;
    LoadLayout(n);
    write_slot_choice(keys_.layout, n);
}

// Checks the right again here, so the command does nothing without it however it was called.
void TcxKGrid::columns_command() {
    if (view() && view()->user_rights().customizing)
        SlotGridHandler::columns_command();
}

void TcxKGrid::attach_columns_form(Tform_nastavitev_grida& form) { form.set_cx_view(view()); }

// The names must match those given to the items in BuildGridMenu; an unknown one is ignored.
void TcxKGrid::other_command(const QString& name) {
    if (name == QLatin1String("TG"))
        PrintGrid();
    else if (name == QLatin1String("XG"))
        ExportToExcel();
    else if (name == QLatin1String("GG") && view())
        view()->set_grid_mode(!view()->grid_mode());
}

void TcxKGrid::PrintGrid() {
    if (!view())
        return;
    // The printer leaves out what the form forbids, as the printouts do.
    view()->setProperty(kForbiddenFieldsProperty, PrepovedanaPolja);
    view()->setProperty(kPurchaseBanProperty, SplosnaPrepovedNabavnihPolj);
    GridOutputRequest request;
    request.view = view();
    // print_grid is still called without a registered printer, so that it can give its message
    // before any dialog is shown.
    if (!grid_outputs().print) {
        print_grid(request);  // "Ne najdem ComponentPrinter-ja!"
        return;
    }
    paramdialog::TForm_ekran dialog(form_, QStringLiteral("Tiskanje razpredelnice"));
    bool expand = false;
    const QString caption = form_ ? form_->windowTitle() : QString();
    QString title = caption;
    dialog.add_checkbox(QStringLiteral("Razširim in prikažem vse vrstice"), expand, false);
    dialog.add_edit(QStringLiteral("Naslov izpisa"), title, caption);
    if (dialog.ShowModal() == paramdialog::kPrekini)
        return;
    // Done only after the dialog is confirmed, so cancelling leaves the user's collapsed groups as
    // they were.
    if (expand)
        view()->expand_all_groups();
    const QString company =
        current_company().naziv_za_izpise.isEmpty() ? current_company().naziv : current_company().naziv_za_izpise;
    request.caption = title;
    request.title_lines = {company, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")), title};
    request.preview = true;
    request.expand_groups = expand;
    print_grid(request);
}

// Uses the first word of the window title without characters unfit for a file name: "A/B pregled"
// gives "AB" plus the extension. It is only a proposal, and ExportToExcel checks whatever the user
// leaves in the box.
QString TcxKGrid::default_export_name() const {
    QString caption = form_ ? form_->windowTitle() : QString();
    const qsizetype blank = caption.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        caption = caption.left(blank);
    caption = caption.trimmed();
    static const QString bad = QStringLiteral("<>\"[]|\\/");
    QString clean;
    for (QChar c : caption)
        if (!bad.contains(c))
            clean += c;
    return clean + spreadsheet_extension(SpreadsheetFormat::Xls);
}

void TcxKGrid::ExportToExcel() {
    if (!view())
        return;
    GridOutputRequest request;
    request.view = view();
    if (!grid_outputs().export_to_file) {
        export_grid(request);  // "Ne najdem ComponentPrinter-ja!"
        return;
    }
    // An XLS sheet holds 65,536 rows, so above 65,500 records the XLSX box starts ticked. The user
    // can still change it.
    bool xlsx = view()->proxy()->record_count() > 65500;  // the dialog's box
    paramdialog::TForm_ekran dialog(form_, QStringLiteral("Izvoz razpredelnice v Excel"));
    bool expand = false;
    bool open = true;
    const QString proposed = default_export_name();
    QString file = proposed;
    dialog.add_checkbox(QStringLiteral("Razširim in prikažem vse vrstice"), expand, false);
    dialog.add_datoteka2(QStringLiteral("Ime datoteke"), file, proposed);
    dialog.add_checkbox(QStringLiteral("Odprem program Excel"), open, true);
    dialog.add_checkbox(QStringLiteral("Zapis v formatu XLSX"), xlsx, xlsx);
    QString target;
    SpreadsheetFormat format = SpreadsheetFormat::Xls;
    // Every failed check shows the dialog again. The typed text in file is left alone and target
    // is derived anew on each pass.
    for (;;) {
        if (dialog.ShowModal() == paramdialog::kPrekini)
            return;
        target = file.trimmed();
        if (target.isEmpty()) {
            dialog.javi_napako(QStringLiteral("Vnesite ime datoteke!"), &file);
            continue;
        }
        QFileInfo info(target);
        // Only the last extension is dropped: "report.v2.xls" gives "report.v2". For ".xls" the
        // base is empty, so the whole name is taken and then rejected for its leading dot.
        const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
        static const QString bad = QStringLiteral("<>\"|?*:");
        const bool invalid = base.trimmed().isEmpty() || base.startsWith(QLatin1Char('.')) ||
                             std::any_of(base.begin(), base.end(), [](QChar c) { return bad.contains(c) || c.unicode() < 32; });
        if (invalid) {
            dialog.javi_napako(QStringLiteral("Neveljavno ime datoteke!"), &file);
            continue;
        }
        format = xlsx ? SpreadsheetFormat::Xlsx : SpreadsheetFormat::Xls;
        // The extension follows the format box and not the typed name, so "report.xls" with XLSX
        // ticked is written as "report.xlsx". The folder and overwrite checks below therefore test
        // the real target.
        target = QDir(info.path()).filePath(base + spreadsheet_extension(format));
        if (!QFileInfo(target).absoluteDir().exists()) {
            dialog.javi_napako(QStringLiteral("Mapa datoteke ne obstaja!"), &file);
            continue;
        }
        // Declining to overwrite returns to the dialog, where another name can be entered, instead
        // of ending the export.
        if (QFileInfo::exists(target) &&
            !ask_confirmation(QStringLiteral("Datoteka že obstaja! Ali jo prepišem?"), QStringLiteral("Datoteka že obstaja")))
            continue;
        break;
    }
    if (expand)
        view()->expand_all_groups();
    request.caption = form_ ? form_->windowTitle() : QString();
    request.file_name = target;
    request.sheet_format = format;
    request.expand_groups = expand;
    request.open_file = open;
    export_grid(request);
}

}  // namespace zeter::grids
