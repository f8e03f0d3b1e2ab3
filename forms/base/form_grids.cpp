/*
 * Keeps one entry per grid of the form, with its settings handler and a signature of its columns,
 * and routes the grid commands to the handler of the grid in use. set_up fills the list,
 * after_show and columns_rebuilt add grids that came later or lay out rebuilt ones again, and
 * release empties it. Record counts are held in a list of their own, so they outlive the handlers
 * and are given to the next ones. The commands look up the handler by the focused grid and do
 * nothing when there is none.
 */
#include "forms/base/form_grids.h"

#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/interfaces/grid_handlers.h"
#include "forms/base/grid_helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPersistentModelIndex>

#include <algorithm>
#include <optional>

namespace zeter {

namespace {

bool blocked_for_everybody() { return current_company().blokada_nastavitve_gridov; }

// What a rebuild of the grid's columns by the form changes: the model and its columns
// (count and captions). The header's order, widths and hidden sections are left out: a
// form may set them on the layout it was given, and they are the layout's to keep.
QString grid_columns_signature(QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    if (!model)
        return {};
    // The model's address comes first, so another model with the same captions still gives a
    // different signature. The 0x1f before each caption keeps "AB", "C" apart from "A", "BC".
    QString s = QString::number(reinterpret_cast<quintptr>(model), 16);
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c)
        s += QChar(0x1f) + model->headerData(c, Qt::Horizontal).toString();
    return s;
}

}  // namespace

FormGrids::FormGrids(QWidget* form, FormKind kind) : form_(form), kind_(kind) {}

FormGrids::~FormGrids() { release(); }

bool FormGrids::blocked() const { return blocked_for_everybody() || own_block(); }

void FormGrids::show_menu(GridSettingsHandler* handler, bool blocked) const {
    handler->PrepovedanaPolja = sw_.PrepovedanaPolja;
    handler->SplosnaPrepovedNabavnihPolj = sw_.SplosnaPrepovedNabavnihPolj;
    handler->ShowGridMenu(blocked);
}

void FormGrids::set_up() {
    release();  // a repeated show builds the handlers afresh
    const QList<QAbstractItemView*> views = form_->findChildren<QAbstractItemView*>();
    // Entries are made kind by kind, not in the order of the child list. List and tree views
    // without a declared kind match none of the three and get no entry.
    for (GridKind kind : {GridKind::Db, GridKind::Ctrl, GridKind::Cx})
        for (QAbstractItemView* view : views)
            if (grid_kind(view) == kind)
                grids_.push_back(start(kind, view));
}

FormGrids::GridEntry FormGrids::start(GridKind kind, QAbstractItemView* view) {
    // Typed grids are always created with the colouring flag off, whatever the form's switch says.
    GridEntry entry{kind, view,
                    create_grid_handler(kind, view, form_, kind == GridKind::Ctrl ? false : sw_.BarvajZePobarvane),
                    {}};
    apply_start_layout(entry);
    apply_record_counts(entry);
    return entry;
}

void FormGrids::apply_start_layout(GridEntry& entry) {
    QAbstractItemView* view = entry.grid;
    if (!view)
        return;
    // The current record survives the start layout (database grids).
    QPersistentModelIndex bookmark;
    bool on_last = false;
    // On Tvf_prazna_cel the current row of a database grid is remembered in two ways: as a
    // persistent index, and as the fact that it was the last row, in case the index does not
    // survive.
    if (entry.kind == GridKind::Db && kind_ == FormKind::PraznaCel && view->model()) {
        bookmark = view->currentIndex();
        const int rows = view->model()->rowCount();
        on_last = bookmark.isValid() && rows > 0 && bookmark.row() == rows - 1;
    }
    // Only the form's own block skips the start layout; a block for everybody stops commands but
    // not this step.
    if (entry.handler && !own_block()) {
        entry.handler->PrepovedanaPolja = sw_.PrepovedanaPolja;
        entry.handler->SplosnaPrepovedNabavnihPolj = sw_.SplosnaPrepovedNabavnihPolj;
        entry.handler->ApplyStartLayout();
    }
    // A persistent index that is still valid leads back to the same record, so the last-row
    // fallback is dropped.
    if (bookmark.isValid()) {
        view->setCurrentIndex(bookmark);
        on_last = false;
    }
    // Reached when the layout invalidated the index: with row 9 of 10 current before and 8 rows
    // now, row 7 becomes current. The column is raised to 0 because an invalid current index
    // reports -1.
    if (on_last && view->model()) {
        const int rows = view->model()->rowCount();
        if (rows > 0)
            view->setCurrentIndex(view->model()->index(rows - 1, std::max(view->currentIndex().column(), 0)));
    }
    // Taken after the layout, and also when the layout was skipped, so that after_show compares
    // against the columns as this call left them.
    entry.columns = grid_columns_signature(view);
}

void FormGrids::apply_record_counts(GridEntry& entry) {
    if (!entry.handler)
        return;
    for (const RecordCounts& c : counts_)
        if (c.grid == entry.grid)
            entry.handler->SetRecordCountColumn(c.column, c.record_count, c.visible_count);
}

void FormGrids::after_show() {
    const QList<QAbstractItemView*> views = form_->findChildren<QAbstractItemView*>();
    for (GridKind kind : {GridKind::Db, GridKind::Ctrl, GridKind::Cx}) {
        for (QAbstractItemView* view : views) {
            if (grid_kind(view) != kind)
                continue;
            // Looked up afresh for each view, since push_back may move the entries. The stored
            // pointer turns null when its view is destroyed, so a new view is not mistaken for an
            // old one.
            auto it = std::find_if(grids_.begin(), grids_.end(), [view](const GridEntry& g) { return g.grid == view; });
            if (it == grids_.end())
                grids_.push_back(start(kind, view));
            else if (it->columns != grid_columns_signature(view))
                apply_start_layout(*it);
        }
    }
}

void FormGrids::columns_rebuilt(QAbstractItemView* grid) {
    if (!grid)
        return;
    auto it = std::find_if(grids_.begin(), grids_.end(), [grid](const GridEntry& g) { return g.grid == grid; });
    // No signature is compared here: the caller says the columns were rebuilt, so layout and
    // counts are applied in any case.
    if (it != grids_.end()) {
        apply_start_layout(*it);
        apply_record_counts(*it);
    } else if (const std::optional<GridKind> kind = grid_kind(grid); kind && form_->isAncestorOf(grid)) {
        grids_.push_back(start(*kind, grid));
    }
}

void FormGrids::release() {
    // Released by kind (database, typed, cx), each in list order.
    for (GridKind kind : {GridKind::Db, GridKind::Ctrl, GridKind::Cx})
        for (GridEntry& g : grids_)
            if (g.kind == kind)
                g.handler.reset();
    // counts_ is left alone, so the handlers built by a later set_up show the record counts again.
    grids_.clear();
}

// The handler stays owned by the entry; the pointer must not be kept past release(). Null means no
// entry, or an entry without a handler.
GridSettingsHandler* FormGrids::handler(const QAbstractItemView* grid) const {
    for (const GridEntry& g : grids_)
        if (g.grid == grid)
            return g.handler.get();
    return nullptr;
}

void FormGrids::poklici_nastavitve_grida(int kaj_naredim) {
    if (blocked())
        return;
    QWidget* focus = focused_in(form_);
    const ControlKind kind = control_kind(focus);
    GridSettingsHandler* h = nullptr;
    bool cx = false;
    // These two kinds are returned only for item views, which is what makes the static_cast below
    // valid. Any other focus, a cell editor included, goes through grid_of_active_control.
    if (kind == ControlKind::DbGrid || kind == ControlKind::CtrlGrid) {
        h = handler(static_cast<QAbstractItemView*>(focus));
    } else if (QAbstractItemView* grid = grid_of_active_control(form_)) {
        h = handler(grid);
        cx = true;
    }
    if (!h)
        return;
    if (kaj_naredim == 0)
        show_menu(h, false);
    else if (cx)
        h->SaveLayoutAs();
    else
        h->SaveCurrentLayout();
}

void FormGrids::f12(bool menu) {
    QWidget* focus = focused_in(form_);
    const ControlKind kind = control_kind(focus);
    // For database and typed grids either block ends the command, and the return keeps it from
    // going on to the cx branch.
    if (kind == ControlKind::DbGrid || kind == ControlKind::CtrlGrid) {
        if (blocked())
            return;
        GridSettingsHandler* h = handler(static_cast<QAbstractItemView*>(focus));
        if (!h)
            return;
        if (menu)
            show_menu(h, false);
        else
            h->SaveCurrentLayout();
        return;
    }
    // Here only the block for everybody ends the command; the form's own block is passed to the
    // menu as its blocked argument.
    QAbstractItemView* cx = grid_of_active_control(form_);
    if (!cx || blocked_for_everybody())
        return;
    GridSettingsHandler* h = handler(cx);
    if (!h)
        return;
    if (menu)
        show_menu(h, own_block());
    else
        h->SaveLayoutAs();
}

void FormGrids::open_menu_of_focused() {
    QWidget* focus = QApplication::focusWidget();
    const ControlKind focused = control_kind(focus);
    // On Tvf_prazna the focused grid is taken without asking for a block. On Tvf_prazna_cel a
    // block makes the condition fail, and control goes on to the search for an active grid below.
    if (focus && (focused == ControlKind::DbGrid || focused == ControlKind::CtrlGrid) &&
        (kind_ == FormKind::Prazna || (!blocked_for_everybody() && !own_block()))) {
        if (GridSettingsHandler* h = handler(static_cast<QAbstractItemView*>(focus)))
            show_menu(h, false);
        return;
    }
    QAbstractItemView* cx = grid_of_active_control(form_);
    if (!cx) {
        show_info(kind_ == FormKind::PraznaCel ? QStringLiteral("Nobena preglednica ni aktivna.")
                                               : QStringLiteral("Nobena preglednica ni aktivna !!! "));
        return;
    }
    if (blocked_for_everybody())
        return;
    if (GridSettingsHandler* h = handler(cx))
        show_menu(h, own_block());
}

void FormGrids::ShraniGridOnClose(QAbstractItemView* grid) {
    if (blocked())
        return;
    for (GridEntry& g : grids_) {
        // Database and typed grids are passed over; a null grid selects every cx grid that has a
        // handler.
        if (g.kind != GridKind::Cx || !g.handler || (grid && g.grid != grid))
            continue;
        g.handler->AutoSaveOnClose();
    }
}

void FormGrids::NastaviGridRecCount(QAbstractItemView* grid, int column, int record_count, int visible_count) {
    if (!grid)
        return;
    auto kept = std::find_if(counts_.begin(), counts_.end(), [grid](const RecordCounts& c) { return c.grid == grid; });
    // The new entry carries only the grid; the assignment below fills in the counts, for new and
    // known grids alike.
    if (kept == counts_.end())
        kept = counts_.insert(counts_.end(), RecordCounts{grid});
    *kept = {grid, column, record_count, visible_count};
    // Drops the counts of destroyed grids. It has to follow the assignment, because erasing may
    // invalidate the iterator kept.
    std::erase_if(counts_, [](const RecordCounts& c) { return !c.grid; });
    if (GridSettingsHandler* h = handler(grid))
        h->SetRecordCountColumn(column, record_count, visible_count);
}

void FormGrids::show_record_counts_again(QAbstractItemView* grid) {
    // A column below 0, the default, means there is no count column to show again.
    for (const RecordCounts& c : counts_)
        if (c.grid && c.grid == grid && c.column >= 0) {
            if (GridSettingsHandler* h = handler(grid))
                h->SetRecordCountColumn(c.column, c.record_count, c.visible_count);
        }
}

}  // namespace zeter
