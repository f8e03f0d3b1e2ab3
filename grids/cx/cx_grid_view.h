#pragma once
// The cx grid view: a QTreeView, declared GridKind::Cx, over a grouping proxy on a flat
// table model (a DatasetTableModel as a rule). Its columns are the model's columns: each
// bound to the model's field, with its own caption, width, visibility and position; group
// rows "Caption : value" by one or more columns, expand and collapse all or by level,
// sorting by a header click, a filter, the quick-view switch (grid mode), best fit, a
// hook for a cell's look, a footer strip under one column (the record counts), the
// summary footer under every summed column, hooks that draw data cells, group rows or
// change footer texts, and cell selection.

#include "grids/cx/grouping_proxy.h"

#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <functional>

class QLabel;

namespace zeter {
class DatasetTableModel;
}

namespace zeter::grids {

class CxGridView : public QTreeView {
    Q_OBJECT
public:
    CxGridView(QAbstractItemModel* source, QWidget* parent = nullptr);
    ~CxGridView() override;

    GroupingProxy* proxy() const { return proxy_; }
    QAbstractItemModel* source_model() const { return proxy_->source(); }
    void set_source_model(QAbstractItemModel* source) { proxy_->set_source(source); }
    // The dataset model under the source (through a proxy of extra columns); none when
    // the source is another model.
    DatasetTableModel* dataset_model() const;

    // The field a column is bound to (the model's field name, else its caption).
    QString column_field(int column) const;
    // The column of the occurrence-th (from 1) column bound to the field; -1 when none.
    int column_of_field(const QString& field, int occurrence = 1) const;
    int occurrence_of(int column) const;  // from 1
    QString column_caption(int column) const { return proxy_->caption(column); }
    void set_column_caption(int column, const QString& caption) { proxy_->set_caption(column, caption); }

    void group_by(const QStringList& fields);
    QStringList grouped_fields() const;
    void expand_all_groups() { expandAll(); }
    void collapse_all_groups() { collapseAll(); }
    // Opens the groups down to the level (0: the outermost only).
    void expand_to_level(int level) { expandToDepth(level); }

    void set_filter_text(const QString& text) { proxy_->set_filter_text(text); }
    void set_filter_hook(GroupingProxy::FilterHook hook) { proxy_->set_filter_hook(std::move(hook)); }

    // While a layout is applied, its moves and resizes are not the user's.
    void set_applying(bool on) { applying_ = on; }

    // Quick view: sorting and filtering off, the filter cleared.
    void set_grid_mode(bool on);
    bool grid_mode() const { return grid_mode_; }

    // What the user may change in the view; all allowed unless switched off. Without
    // sorting a header click sorts nothing and shows no indicator; without customizing
    // columns cannot be moved and the layout handler offers no column settings. The
    // program's own groups, sort and filter stay as they are.
    struct UserRights {
        bool grouping = true, sorting = true, filtering = true, customizing = true, group_sorting = true;
    };
    void set_user_rights(const UserRights& rights);
    const UserRights& user_rights() const { return rights_; }

    // Every shown column as wide as its contents and header.
    void best_fit();

    // Adjusts a cell's look before it is drawn (colouring rules).
    using CellStyleHook = std::function<void(const QModelIndex& index, QStyleOptionViewItem& option)>;
    void set_cell_style_hook(CellStyleHook hook);
    const CellStyleHook& cell_style_hook() const { return cell_style_; }

    // Draws a cell (data rows) or a group row itself; true when it drew it.
    using CellPaintHook =
        std::function<bool(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)>;
    void set_cell_paint_hook(CellPaintHook hook) { cell_paint_ = std::move(hook); }
    void set_group_paint_hook(CellPaintHook hook) { group_paint_ = std::move(hook); }
    const CellPaintHook& cell_paint_hook() const { return cell_paint_; }
    const CellPaintHook& group_paint_hook() const { return group_paint_; }

    // The summary footer (the proxy's footer items); its texts pass through the hook.
    // group_footer: the text of a group's footer row (index is that row's cell).
    using FooterTextHook = std::function<void(int column, const QModelIndex& index, QString& text)>;
    void set_footer_text_hook(FooterTextHook hook);
    const FooterTextHook& footer_text_hook() const { return footer_hook_; }
    void set_summary_footer_visible(bool on);
    bool summary_footer_visible() const { return summary_footer_on_; }
    // The footer's text of the column as drawn (the hook applied).
    QString summary_footer_text(int column) const;
    QWidget* summary_footer() const;

    // Cell selection: one cell is current and selected, not the whole row.
    void set_cell_selection(bool on);
    bool cell_selection() const { return selectionBehavior() == QAbstractItemView::SelectItems; }
    // The text of the current cell (empty without one).
    QString focused_cell_text() const;

    // The footer strip: a text under the column; a negative column removes it.
    void set_footer(int column, const QString& text);
    int footer_column() const { return footer_column_; }
    QString footer_text() const;

signals:
    // A column was moved or resized by the user.
    void layout_changed_by_user();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The tree view sets its margins for the header; the footers keep theirs below.
    void updateGeometries() override;
    // Follows the first shown column (a grouped column is often hidden, and it may be
    // column 0) before the rows are drawn.
    void paintEvent(QPaintEvent* event) override;

private:
    void place_footer();
    void update_margins();
    int bottom_margin() const;
    void on_groups_changed();
    // The current record through a rebuild of the rows (sorting, filter, grouping, a layout).
    void remember_current();
    void restore_current();
    void follow_first_shown_column();
    int first_shown_column() const;

    GroupingProxy* proxy_;
    bool grid_mode_ = false;
    UserRights rights_;
    bool applying_ = false;
    CellStyleHook cell_style_;
    int footer_column_ = -1;
    QPointer<QLabel> footer_;
    CellPaintHook cell_paint_, group_paint_;
    FooterTextHook footer_hook_;
    bool summary_footer_on_ = false;
    QWidget* summary_footer_ = nullptr;
    QPointer<QAbstractItemModel> kept_source_;
    int kept_row_ = -1;
    int kept_column_ = -1;
};

}  // namespace zeter::grids
