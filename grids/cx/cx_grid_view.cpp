/*
 * Shows a flat table as a tree of groups and data rows, with hooks for drawing and two footers
 * below the rows. Sorting, filtering and grouping go to the proxy, which rebuilds its rows by a
 * model reset; around that reset the view notes the current source row, sets up the group rows
 * again and then returns to the noted row. Drawing runs through the delegate, which hands cells to
 * the hooks before falling back to the standard look. The footers are children of the view, placed
 * in a margin kept free below the viewport, so changes to their height must go through
 * update_margins.
 */
#include "grids/cx/cx_grid_view.h"

#include "forms/base/control_kind.h"
#include "forms/binding/dataset_table_model.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QAbstractProxyModel>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace zeter::grids {

namespace {

// Routes cell drawing through the view's hooks. The look is settled in initStyleOption, which the
// base class also calls when painting and measuring, so style changes count for column widths too.
class HookDelegate : public QStyledItemDelegate {
public:
    explicit HookDelegate(CxGridView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool group = view_->proxy()->is_group(index);
        if (group && index.column() != 0 && index.column() == view_->proxy()->group_text_column()) {
            // Not spanned: the text runs on over the empty cells of the group row.
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            if (view_->group_paint_hook() && view_->group_paint_hook()(painter, opt, index))
                return;
            painter->save();
            painter->setFont(opt.font);
            // The row rectangle runs from the text column to the right edge of the viewport, 2
            // pixels in on both sides: a cell at 20 in a viewport 400 wide gives 22 to 398.
            const QRect row(opt.rect.left() + 2, opt.rect.top(), view_->viewport()->width() - opt.rect.left() - 4,
                            opt.rect.height());
            painter->drawText(row, Qt::AlignLeft | Qt::AlignVCenter, opt.text);
            painter->restore();
            return;
        }
        const CxGridView::CellPaintHook& hook = group ? view_->group_paint_hook() : view_->cell_paint_hook();
        if (hook && !view_->proxy()->is_group_footer(index)) {
            // The hook gets a finished copy with text, font and colours filled in. If it returns
            // false, the base class prepares the option again, so the style hook can run twice for
            // one cell and must not depend on the number of calls.
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            if (hook(painter, opt, index))
                return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Group footer rows have a fixed look and return before the cell style hook; group rows
        // and data rows do reach it.
        if (view_->proxy()->is_group_footer(index)) {
            QString text = option->text;
            // The hook changes texts that exist; it is not asked about an empty one, just as in
            // summary_footer_text.
            if (view_->footer_text_hook() && !text.isEmpty())
                view_->footer_text_hook()(index.column(), index, text);
            option->text = text;
            option->font.setBold(true);
            option->backgroundBrush = QColor(Qt::lightGray);
            return;
        }
        if (view_->cell_style_hook())
            view_->cell_style_hook()(index, *option);
    }

private:
    CxGridView* view_;
};

// The summary footer: each footer item's text under its column.
class SummaryFooter : public QWidget {
public:
    explicit SummaryFooter(CxGridView* view) : QWidget(view), view_(view) { setObjectName(QStringLiteral("summary_footer")); }

protected:
    // Positions are read from the header at each paint, so moved, resized and hidden columns need
    // no bookkeeping here, only a repaint.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(Qt::lightGray));
        QHeaderView* h = view_->header();
        for (int c = 0; c < view_->proxy()->columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QString text = view_->summary_footer_text(c);
            if (text.isEmpty())
                continue;
            const QRect r(h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
            // drawRect draws its right and bottom lines one pixel beyond the given size, so a
            // section 100 wide needs a rectangle of 99 to stay within its own pixels.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.drawText(r.adjusted(2, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

private:
    CxGridView* view_;
};

}  // namespace

CxGridView::CxGridView(QAbstractItemModel* source, QWidget* parent)
    : QTreeView(parent), proxy_(new GroupingProxy(source, this)) {
    set_grid_kind(this, GridKind::Cx);
    // Has to come before the reset connections below: slots run in the order they were connected,
    // and the base view's own reset, which drops spans and the current index, must run ahead of
    // on_groups_changed and restore_current.
    setModel(proxy_);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setItemDelegate(new HookDelegate(this));
    header()->setSectionsMovable(true);
    header()->setSortIndicatorShown(true);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (grid_mode_ || !rights_.sorting)
            return;
        // A column not yet sorted starts ascending, and another click on it turns the order round:
        // three clicks give ascending, descending, ascending.
        const Qt::SortOrder order = proxy_->sort_column() == column && proxy_->sort_order() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        proxy_->set_sort(column, order);
        header()->setSortIndicator(column, order);
    });
    connect(header(), &QHeaderView::sectionMoved, this, [this] {
        place_footer();
        if (!applying_)
            emit layout_changed_by_user();
    });
    connect(header(), &QHeaderView::sectionResized, this, [this] {
        place_footer();
        // Widths set before the header is visible, or while a layout is applied, are not reported
        // as the user's.
        if (!applying_ && header()->isVisible())
            emit layout_changed_by_user();
    });
    // The current row is noted while the old rows still exist. After the reset the groups are set
    // up first and the current row is restored last.
    connect(proxy_, &QAbstractItemModel::modelAboutToBeReset, this, &CxGridView::remember_current);
    connect(proxy_, &QAbstractItemModel::modelReset, this, &CxGridView::on_groups_changed);
    connect(proxy_, &QAbstractItemModel::modelReset, this, &CxGridView::restore_current);
    connect(proxy_, &QAbstractItemModel::headerDataChanged, this, [this] {
        if (summary_footer_)
            summary_footer_->update();
    });
    connect(header(), &QHeaderView::sectionResized, this, [this] {
        if (summary_footer_)
            summary_footer_->update();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (summary_footer_)
            summary_footer_->update();
    });
}

// The hook serves both the group footer rows in the viewport and the summary footer, so both are
// repainted.
void CxGridView::set_footer_text_hook(FooterTextHook hook) {
    footer_hook_ = std::move(hook);
    viewport()->update();
    if (summary_footer_)
        summary_footer_->update();
}

void CxGridView::set_summary_footer_visible(bool on) {
    summary_footer_on_ = on;
    // Created on first use and afterwards just hidden or shown again, so summary_footer() is null
    // until the footer is first switched on.
    if (on && !summary_footer_)
        summary_footer_ = new SummaryFooter(this);
    if (summary_footer_)
        summary_footer_->setVisible(on);
    update_margins();
}

QWidget* CxGridView::summary_footer() const { return summary_footer_; }

QString CxGridView::summary_footer_text(int column) const {
    QString text = proxy_->footer_text(column);
    // The empty index tells the hook that this is the summary footer and not a group's footer row.
    if (footer_hook_ && !text.isEmpty())
        footer_hook_(column, {}, text);
    return text;
}

void CxGridView::set_cell_selection(bool on) {
    setSelectionBehavior(on ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(!on);
}

QString CxGridView::focused_cell_text() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.data().toString() : QString();
}

// The height must agree with what place_footer lays out, or the strips overlap or leave a gap.
// With a font height of 16 and a label hint of 18 it is 22 + 18 = 40.
int CxGridView::bottom_margin() const {
    const int sum_h = summary_footer_on_ ? fontMetrics().height() + 6 : 0;
    const int count_h = footer_ && footer_column_ >= 0 ? footer_->sizeHint().height() : 0;
    return sum_h + count_h;
}

void CxGridView::update_margins() {
    const QMargins m = viewportMargins();
    setViewportMargins(m.left(), m.top(), m.right(), bottom_margin());
    place_footer();
}

void CxGridView::updateGeometries() {
    QTreeView::updateGeometries();
    const QMargins m = viewportMargins();
    // The base call can drop the bottom margin. It is put back only when it differs, because
    // setting margins resizes the viewport and leads back into this method.
    if (m.bottom() != bottom_margin())
        setViewportMargins(m.left(), m.top(), m.right(), bottom_margin());
    place_footer();
}

CxGridView::~CxGridView() = default;

DatasetTableModel* CxGridView::dataset_model() const {
    QAbstractItemModel* m = source_model();
    // Peels off one proxy after another until a plain model is left. The result is null when that
    // model is not a DatasetTableModel.
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(m))
        m = proxy->sourceModel();
    return qobject_cast<DatasetTableModel*>(m);
}

QString CxGridView::column_field(int column) const {
    if (DatasetTableModel* m = dataset_model(); m && m->dataset()) {
        // The column number is used on the dataset model as it is, so a proxy in between has to
        // keep the dataset's columns first and in their order, with its own columns after them.
        if (column < m->columnCount()) {
            const int f = m->field_of_column(column);
            return f >= 0 ? m->dataset()->field_def(f).name : QString();
        }
        // A column of the proxy above: the field it stands for.
        return source_model()->headerData(column, Qt::Horizontal, Qt::UserRole).toString();
    }
    return source_model() ? source_model()->headerData(column, Qt::Horizontal).toString() : QString();
}

// Counts matches from the left of the model, not of the screen, and ignores case. With columns
// Cena, Ime, CENA, occurrence 2 of cena is column 2; occurrence_of is the reverse and gives 2 for
// that column.
int CxGridView::column_of_field(const QString& field, int occurrence) const {
    int seen = 0;
    for (int c = 0; c < proxy_->columnCount(); ++c)
        if (column_field(c).compare(field, Qt::CaseInsensitive) == 0 && ++seen == occurrence)
            return c;
    return -1;
}

int CxGridView::occurrence_of(int column) const {
    const QString field = column_field(column);
    int seen = 0;
    for (int c = 0; c <= column; ++c)
        if (column_field(c).compare(field, Qt::CaseInsensitive) == 0)
            ++seen;
    return seen;
}

// Fields without a column are skipped, and a field bound more than once groups by its first
// column. If no field is found, the list is empty and the grouping is removed.
void CxGridView::group_by(const QStringList& fields) {
    std::vector<int> columns;
    for (const QString& f : fields)
        if (const int c = column_of_field(f); c >= 0)
            columns.push_back(c);
    proxy_->set_group_columns(columns);
}

QStringList CxGridView::grouped_fields() const {
    QStringList out;
    for (int c : proxy_->group_columns())
        out << column_field(c);
    return out;
}

// Goes by the order on screen, which differs from the model's once columns are moved. Falls back
// to 0 when all columns are hidden.
int CxGridView::first_shown_column() const {
    for (int visual = 0; visual < header()->count(); ++visual)
        if (const int c = header()->logicalIndex(visual); !isColumnHidden(c))
            return c;
    return 0;
}

void CxGridView::remember_current() {
    // Only a row of the proxy: the rows stand in the proxy's tree until it is reset.
    QModelIndex i = currentIndex();
    if (i.model() != proxy_) i = {};
    kept_source_ = proxy_->source();
    // The row is kept as a row of the source, because the proxy's indexes do not outlive the reset
    // while the source row still names the same record.
    kept_row_ = proxy_->source_row(i);
    kept_column_ = i.isValid() ? i.column() : -1;
}

void CxGridView::restore_current() {
    const int row = kept_row_;
    // Cleared at once so that a noted row is used for one reset only.
    kept_row_ = -1;
    // After a change of source the old row number would point to an unrelated record. kept_source_
    // is a QPointer, so a deleted source reads as null and also ends here.
    if (row < 0 || !kept_source_ || kept_source_ != proxy_->source())
        return;
    const QModelIndex i = proxy_->index_of_source_row(row, std::max(0, kept_column_));
    if (i.isValid())
        setCurrentIndex(i);
}

void CxGridView::on_groups_changed() {
    const bool grouped = !proxy_->group_columns().empty();
    setRootIsDecorated(grouped);
    if (!grouped) {
        setTreePosition(-1);
        return;
    }
    // The group text and the tree stand in the first shown column; group rows span the
    // row when that is the first column, else the delegate draws their text across it
    // (QTreeView draws a spanned row empty when its column 0 is hidden).
    const int first = first_shown_column();
    proxy_->set_group_text_column(first);
    setTreePosition(first == 0 ? -1 : first);
    // Visits the groups of all levels. It leaves a level at the first row that is not a group, so
    // it relies on group rows standing before other rows under the same parent. Passing false for
    // the span also clears spans left from when column 0 was the first shown.
    std::function<void(const QModelIndex&)> span = [&](const QModelIndex& parent) {
        for (int r = 0; r < proxy_->rowCount(parent); ++r) {
            const QModelIndex i = proxy_->index(r, 0, parent);
            if (!proxy_->is_group(i))
                return;
            setFirstColumnSpanned(r, parent, first == 0);
            span(i);
        }
    };
    span({});
}

// Switching on discards the filter text and the sort for good; switching off does not bring them
// back. Grouping is left as it is.
void CxGridView::set_grid_mode(bool on) {
    grid_mode_ = on;
    if (on) {
        proxy_->set_filter_text({});
        proxy_->set_sort(-1, Qt::AscendingOrder);
        header()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    header()->setSortIndicatorShown(!on && rights_.sorting);
}

// Of the rights, the view itself acts on sorting and customizing; the others are stored for
// callers of user_rights().
void CxGridView::set_user_rights(const UserRights& rights) {
    rights_ = rights;
    header()->setSortIndicatorShown(!grid_mode_ && rights_.sorting);
    header()->setSectionsMovable(rights_.customizing);
}

// These resizes come through sectionResized like the user's own, so a caller that does not want
// them reported has to set set_applying first.
void CxGridView::best_fit() {
    for (int c = 0; c < proxy_->columnCount(); ++c)
        if (!isColumnHidden(c))
            resizeColumnToContents(c);
}

void CxGridView::set_cell_style_hook(CellStyleHook hook) {
    cell_style_ = std::move(hook);
    viewport()->update();
}

void CxGridView::set_footer(int column, const QString& text) {
    footer_column_ = column;
    if (column < 0) {
        if (footer_)
            footer_->deleteLater();
        // deleteLater removes the label later, but the pointer must be empty already so that
        // bottom_margin no longer counts its height.
        footer_ = nullptr;
        update_margins();
        return;
    }
    if (!footer_) {
        footer_ = new QLabel(this);
        footer_->setObjectName(QStringLiteral("footer"));
        footer_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        footer_->setFrameShape(QFrame::Panel);
    }
    footer_->setText(text);
    // A child created after its parent is visible stays hidden until shown.
    footer_->show();
    update_margins();
}

QString CxGridView::footer_text() const { return footer_ ? footer_->text() : QString(); }

void CxGridView::place_footer() {
    const QRect vp = viewport()->geometry();
    // QRect::bottom() is the last row inside the rectangle, hence the 1. A viewport at 24 with
    // height 200 ends at 223, so the summary footer starts at 224 and, with a height of 22, the
    // strip below it at 246.
    int below = vp.bottom() + 1;
    if (summary_footer_ && summary_footer_on_) {
        const int sh = fontMetrics().height() + 6;
        summary_footer_->setGeometry(vp.left(), below, vp.width(), sh);
        below += sh;
    }
    if (!footer_ || footer_column_ < 0)
        return;
    const int h = footer_->sizeHint().height();
    const int x = vp.left() + header()->sectionViewportPosition(footer_column_);
    footer_->setGeometry(x, below, header()->sectionSize(footer_column_), h);
}

void CxGridView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    place_footer();
}

// A cheap comparison made before each paint. on_groups_changed stores the new column as the group
// text column, so the next paint finds them equal and does not set up the groups again.
void CxGridView::follow_first_shown_column() {
    if (proxy_->group_columns().empty())
        return;
    if (first_shown_column() != proxy_->group_text_column())
        on_groups_changed();
}

void CxGridView::paintEvent(QPaintEvent* event) {
    // Must run before the base class paints, which would otherwise draw the group rows with the
    // old span and tree column.
    follow_first_shown_column();
    QTreeView::paintEvent(event);
}

}  // namespace zeter::grids
