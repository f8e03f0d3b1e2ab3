/*
 * Loads the colour rules of one grid and applies them while its cells are painted. A table view
 * gets a delegate and a cx view gets a style hook; both translate the view's index to a dataset
 * row and field and ask GridColouring::colours for the result. The previous delegate or hook is
 * remembered on installation, combined with the rules during painting and restored by the
 * destructor. A formula error found while painting sets a flag that stops further colouring until
 * the next load.
 */
#include "grids/rules/rule_painter.h"

#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "forms/binding/dataset_table_model.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/menu/grid_menu.h"
#include "grids/rules/field_listing.h"

#include "core/settings/program_parameters.h"

#include <QAbstractProxyModel>
#include <QPainter>
#include <QTableView>
#include <QTimer>

#include <typeinfo>

namespace zeter::grids {

namespace {

// The dataset model under a view's model (through proxies) and the source index.
DatasetTableModel* dataset_model_of(const QModelIndex& index, QModelIndex& source) {
    // Walks down one proxy at a time, mapping the index at each step, so source ends up in the
    // coordinates of the bottom model. The result is null when that model is not a
    // DatasetTableModel.
    source = index;
    const QAbstractItemModel* m = index.model();
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m)) {
        source = proxy->mapToSource(source);
        m = proxy->sourceModel();
    }
    return qobject_cast<DatasetTableModel*>(const_cast<QAbstractItemModel*>(m));
}

void apply(QStyleOptionViewItem& option, const CellColours& c) {
    option.backgroundBrush = QBrush(c.background);
    option.palette.setColor(QPalette::Text, c.text);
    option.palette.setColor(QPalette::WindowText, c.text);
}

// Refers to the colouring without owning it, so it must be off the view before the colouring is
// gone. The form's own delegate is held weakly; if it is deleted, painting falls back to the base
// class.
class RuleDelegate : public QStyledItemDelegate {
public:
    RuleDelegate(GridColouring& colouring, QAbstractItemDelegate* own, QObject* parent)
        : QStyledItemDelegate(parent), colouring_(colouring), own_(own) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const std::optional<CellColours> c = cell(index);
        // With no delegate of the form's own, the base paint is enough: it calls initStyleOption,
        // which puts in the rule colours.
        if (!own_) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Whatever paints last ends up on top. With the flag set a matching rule covers the form's
        // painting; otherwise the form's delegate draws over the rule's. A cell without a match is
        // left to the form's delegate alone.
        if (colouring_.BarvajZePobarvane) {
            own_->paint(painter, option, index);
            if (c)
                QStyledItemDelegate::paint(painter, option, index);
        } else {
            if (c)
                QStyledItemDelegate::paint(painter, option, index);
            own_->paint(painter, option, index);
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return own_ ? own_->sizeHint(option, index) : QStyledItemDelegate::sizeHint(option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Applied after the base class has filled the option, so rule colours replace those the
        // model supplied.
        if (const std::optional<CellColours> c = cell(index))
            apply(*option, *c);
    }

private:
    std::optional<CellColours> cell(const QModelIndex& index) const {
        QModelIndex source;
        DatasetTableModel* model = dataset_model_of(index, source);
        if (!model || !model->dataset() || !source.isValid())
            return std::nullopt;
        const int field = model->field_of_column(source.column());
        if (field < 0)
            return std::nullopt;
        const db::Dataset& d = *model->dataset();
        return colouring_.colours(d, source.row(), d.field_def(field).name);
    }

    GridColouring& colouring_;
    QPointer<QAbstractItemDelegate> own_;
};

}  // namespace

// Red sits in the lowest byte: 255 gives pure red and 16711680 (255 * 65536) gives pure blue. Bits
// above the third byte are ignored.
QColor colour_from_bgr(int bgr) {
    const auto v = static_cast<unsigned int>(bgr);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

// The reverse of colour_from_bgr; alpha is not kept.
int bgr_from_colour(const QColor& colour) {
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

// The delegate is replaced only if the view still uses ours, so one set later by other code stays
// in place.
GridColouring::~GridColouring() {
    // The painters call back into this object: the grid gets its own ones back first.
    if (view_ && view_->itemDelegate() == delegate_.data())
        view_->setItemDelegate(previous_delegate_);
    // The installed hook captures this object, so it has to be replaced before the object goes.
    if (cx_view_)
        cx_view_->set_cell_style_hook(previous_hook_);
    delete delegate_.data();
}

void GridColouring::load(const QString& form_key, const QString& grid_key, const QString& station,
                         const QString& user) {
    // Cleared before the early returns, so a load that stops halfway leaves no rules of an earlier
    // grid key or user behind.
    formula_error = false;
    listing_shown_ = false;
    rules.clear();
    if (!program_parameters_available())
        return;
    memdata::MemDataset* cache = settings_cache(grid_ == RuleGrid::Cx ? 6 : 2);
    if (!cache)
        return;
    QVariant on = false;
    get_program_parameter(QStringLiteral("BARVANJE_GRIDOV"), on);
    // A reference into the company state, so the answer is shared between grids of the same kind.
    // Any value but 1 or 2 means undecided; it then becomes 1 if the cache has records and 2 if
    // not, and later loads reuse it without counting.
    int& state = grid_ == RuleGrid::Cx ? current_company().barvanje_gridov_cx : current_company().barvanje_gridov;
    if (on.toBool() && state != 1 && state != 2)
        state = cache->record_count() > 0 ? 1 : 2;
    if (!on.toBool() || state != 1)
        return;
    rules = select_colour_rules(*cache, grid_, form_key, grid_key, station, user);
}

void GridColouring::install(QTableView* grid) {
    if (!grid || installed_)
        return;
    // Remembered even when it is the view's default, because the destructor has to put that one
    // back as well. The exact type test below means a subclass of QStyledItemDelegate still counts
    // as the form's own.
    QAbstractItemDelegate* own = grid->itemDelegate();
    previous_delegate_ = own;
    view_ = grid;
    // The view's default delegate is no painting of the form's own.
    if (own && typeid(*own) == typeid(QStyledItemDelegate))
        own = nullptr;
    QModelIndex unused;
    if (grid->model())
        model_ = dataset_model_of(grid->model()->index(0, 0), unused);
    // An empty model returns an invalid index, which leads to no model at all; the direct cast
    // still finds a dataset model that has no rows yet.
    if (!model_)
        model_ = qobject_cast<DatasetTableModel*>(grid->model());
    // The grid is the parent and may delete the delegate first; the weak pointer then turns null
    // and the destructor's delete does nothing.
    auto* d = new RuleDelegate(*this, own, grid);
    delegate_ = d;
    grid->setItemDelegate(d);
    installed_ = true;
}

void GridColouring::install(CxGridView* view) {
    if (!view || installed_)
        return;
    model_ = view->dataset_model();
    CxGridView::CellStyleHook own = view->cell_style_hook();
    previous_hook_ = own;
    cx_view_ = view;
    QPointer<CxGridView> guard(view);
    // The old hook is captured by value and called from inside the new one, before or after the
    // rules as BarvajZePobarvane says. The later writer wins where both set the same part of the
    // option.
    view->set_cell_style_hook([this, own, guard](const QModelIndex& index, QStyleOptionViewItem& option) {
        if (own && BarvajZePobarvane)
            own(index, option);
        if (guard && model_ && model_->dataset()) {
            // The row is mapped through the proxy, since sorting or filtering can move it; a
            // negative row or field means no dataset cell, and the rules are skipped.
            const int row = guard->proxy()->source_row(index);
            const int field = model_->field_of_column(index.column());
            if (row >= 0 && field >= 0) {
                QStringList columns;
                for (int c = 0; c < guard->proxy()->columnCount(); ++c)
                    columns << guard->column_field(c);
                if (const std::optional<CellColours> c =
                        colours(*model_->dataset(), row, model_->dataset()->field_def(field).name, &columns))
                    apply(option, *c);
            }
        }
        if (own && !BarvajZePobarvane)
            own(index, option);
    });
    installed_ = true;
}

std::optional<CellColours> GridColouring::colours(const db::Dataset& dataset, int row, const QString& field,
                                                  const QStringList* columns) {
    if (formula_error || rules.empty())
        return std::nullopt;
    DatasetRowRecord record(dataset, row, grid_ == RuleGrid::Cx ? columns : nullptr);
    if (!record.row_valid())
        return std::nullopt;
    RuleContext context;
    context.on_problem = [this, &dataset](const QString& name, FormulaFieldProblem problem) {
        // The listing is offered only to user id -1 and once per load, otherwise repainting would
        // open it again and again.
        if (current_company().user_id != -1 || listing_shown_)
            return;
        listing_shown_ = true;
        // Not from inside the painting: the listing is a dialog.
        const bool not_numeric = problem == FormulaFieldProblem::NotNumeric;
        (void)dataset;
        // The deferred call captures copies and a weak model pointer, because the grid and this
        // object may be gone when it runs.
        QPointer<DatasetTableModel> model = model_;
        QTimer::singleShot(0, [model, name, not_numeric] {
            if (model && model->dataset())
                show_formula_field_listing(*model->dataset(), name, not_numeric);
        });
    };
    std::optional<CellColours> out;
    // There is no break on a match: if rules 3 and 7 both match the field, the colours of 7
    // replace those of 3.
    for (const ColourRule& rule : rules) {
        if (rule.polje_pobarvaj != field)
            continue;
        if (RuleMatches(rule, record, grid_, context))
            out = CellColours{colour_from_bgr(rule.barva_teksta), colour_from_bgr(rule.barva_podlage)};
    }
    // Set after the loop, so this cell still gets the colours found; the calls that follow return
    // none.
    if (context.formula_error)
        formula_error = true;
    return out;
}

}  // namespace zeter::grids
