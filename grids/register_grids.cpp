/*
 * Connects the grid code to the lower layers by installing callbacks they call later: one builds a
 * settings handler for a grid, one builds a grid view, and others group columns, open a printout
 * or serve the grid menu. Grids arrive as a plain QAbstractItemView, so callbacks that need a
 * concrete class cast first and do nothing, or return an empty result, when the class does not
 * fit. register_grids has to run before those layers can reach this code.
 */
#include "grids/register_grids.h"

#include "forms/binding/dataset_table_model.h"
#include "forms/controls/vctrl_grid.h"
#include "forms/interfaces/grid_handlers.h"
#include "forms/interfaces/grid_outputs.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/demo_rows/demo_grid_settings.h"
#include "grids/handlers/cx_kgrid.h"
#include "grids/handlers/vc_grid.h"
#include "grids/handlers/vk_grid.h"
#include "grids/extra/form_polja_na_gridu.h"
#include "grids/menu/grid_menu.h"
#include "grids/printouts/form_tiskanje_iz_tabel.h"
#include "grids/rules/colour_rules.h"
#include "grids/rules/form_barvanje_gridov.h"
#include "core/state/company_state.h"
#include "core/system/workstation.h"

#include <QTableView>

namespace zeter {

namespace {

// The kind alone is not enough: the view must also be of the class that the kind calls for,
// otherwise the caller gets null. The colouring flag has no effect for GridKind::Ctrl, whose
// handler does not take it.
std::unique_ptr<GridSettingsHandler> make_handler(GridKind kind, QAbstractItemView* grid, QWidget* form,
                                                  bool colouring) {
    switch (kind) {
    case GridKind::Db:
        // A table view that is not backed by a dataset model gets no handler either.
        if (auto* table = qobject_cast<QTableView*>(grid); table && grids::dataset_model(table))
            return std::make_unique<grids::TVKGrid>(table, form, colouring);
        return nullptr;
    case GridKind::Ctrl:
        if (auto* ctrl = qobject_cast<TVCtrlGrid*>(grid))
            return std::make_unique<grids::TVCGrid>(ctrl, form);
        return nullptr;
    case GridKind::Cx:
        if (auto* view = qobject_cast<grids::CxGridView*>(grid))
            return std::make_unique<grids::TcxKGrid>(view, form, colouring);
        return nullptr;
    }
    return nullptr;
}

// The view is created under the given parent. Grouping is applied only when the settings name
// fields, so a new view is otherwise left as constructed.
QAbstractItemView* make_view(QWidget* parent, QAbstractItemModel* model, const GridViewSettings& settings) {
    auto* view = new grids::CxGridView(model, parent);
    view->setObjectName(settings.grid_name);
    if (!settings.group_by.isEmpty())
        view->group_by(settings.group_by);
    return view;
}

}  // namespace

void register_grids() {
    grids::register_demo_grid_rows();
    set_grid_handler_factory(make_handler);
    set_grid_view_factory(make_view);
    grid_view_grouping().group_by = [](QAbstractItemView* view, const QStringList& fields) {
        if (auto* cx = qobject_cast<grids::CxGridView*>(view))
            cx->group_by(fields);
    };
    grid_view_grouping().grouped_fields = [](QAbstractItemView* view) {
        auto* cx = qobject_cast<grids::CxGridView*>(view);
        return cx ? cx->grouped_fields() : QStringList();
    };
    set_table_printout_opener([](QWidget*, QAbstractItemView* grid, const QString&) {
        grids::open_table_printout(grid, QString(), QString());
    });
    grids::GridMenuPoints& points = grids::grid_menu_points();
    points.colour_rules = [](const grids::GridCommandTarget& t) { grids::open_colouring_rules(t.grid); };
    points.extra_columns = [](const grids::GridCommandTarget& t) { grids::open_extra_columns(t.grid); };
    points.colour_legend = [](const grids::GridCommandTarget& t) -> std::optional<QStringList> {
        // Database and cx grids keep their rules in separate caches, 2 and 6. No cache yields
        // nullopt, while a cache without rules for this grid yields an empty list, so a caller can
        // tell the two apart.
        memdata::MemDataset* cache = grids::settings_cache(t.cx ? 6 : 2);
        if (!cache)
            return std::nullopt;
        QStringList names;
        // Rules are chosen by form, grid and owner only and are not tested on a row, so the legend
        // also names rules that currently colour nothing.
        for (const grids::ColourRule& r :
             grids::select_colour_rules(*cache, t.cx ? grids::RuleGrid::Cx : grids::RuleGrid::Db, t.form_key,
                                        t.grid_key, station_name().left(20), current_company().user.left(20)))
            names << r.naziv;
        return names;
    };
}

}  // namespace zeter
