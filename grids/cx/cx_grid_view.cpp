#include "grids/cx/cx_grid_view.h"

#include "forms/base/control_kind.h"
#include "forms/binding/dataset_table_model.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QAbstractProxyModel>
#include <QStyledItemDelegate>

#include <algorithm>

namespace zeter::grids {

namespace {

class HookDelegate : public QStyledItemDelegate {
public:
    explicit HookDelegate(CxGridView* view) : QStyledItemDelegate(view), view_(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (view_->cell_style_hook())
            view_->cell_style_hook()(index, *option);
    }

private:
    CxGridView* view_;
};

}  // namespace

CxGridView::CxGridView(QAbstractItemModel* source, QWidget* parent)
    : QTreeView(parent), proxy_(new GroupingProxy(source, this)) {
    set_grid_kind(this, GridKind::Cx);
    setModel(proxy_);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setItemDelegate(new HookDelegate(this));
    header()->setSectionsMovable(true);
    header()->setSortIndicatorShown(true);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (grid_mode_)
            return;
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
        if (!applying_ && header()->isVisible())
            emit layout_changed_by_user();
    });
    connect(proxy_, &QAbstractItemModel::modelReset, this, &CxGridView::on_groups_changed);
}

CxGridView::~CxGridView() = default;

DatasetTableModel* CxGridView::dataset_model() const {
    QAbstractItemModel* m = source_model();
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(m))
        m = proxy->sourceModel();
    return qobject_cast<DatasetTableModel*>(m);
}

QString CxGridView::column_field(int column) const {
    if (DatasetTableModel* m = dataset_model(); m && m->dataset()) {
        if (column < m->columnCount()) {
            const int f = m->field_of_column(column);
            return f >= 0 ? m->dataset()->field_def(f).name : QString();
        }
        // A column of the proxy above: the field it stands for.
        return source_model()->headerData(column, Qt::Horizontal, Qt::UserRole).toString();
    }
    return source_model() ? source_model()->headerData(column, Qt::Horizontal).toString() : QString();
}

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

void CxGridView::on_groups_changed() {
    const bool grouped = !proxy_->group_columns().empty();
    setRootIsDecorated(grouped);
    if (grouped)
        for (int r = 0; r < proxy_->rowCount(); ++r)
            setFirstColumnSpanned(r, {}, true);
}

void CxGridView::set_grid_mode(bool on) {
    grid_mode_ = on;
    if (on) {
        proxy_->set_filter_text({});
        proxy_->set_sort(-1, Qt::AscendingOrder);
        header()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    header()->setSortIndicatorShown(!on);
}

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
        footer_ = nullptr;
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    if (!footer_) {
        footer_ = new QLabel(this);
        footer_->setObjectName(QStringLiteral("footer"));
        footer_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        footer_->setFrameShape(QFrame::Panel);
    }
    footer_->setText(text);
    const int h = footer_->sizeHint().height();
    setViewportMargins(0, 0, 0, h);
    footer_->show();
    place_footer();
}

QString CxGridView::footer_text() const { return footer_ ? footer_->text() : QString(); }

void CxGridView::place_footer() {
    if (!footer_ || footer_column_ < 0)
        return;
    const int h = footer_->sizeHint().height();
    const QRect vp = viewport()->geometry();
    const int x = vp.left() + header()->sectionViewportPosition(footer_column_);
    footer_->setGeometry(x, vp.bottom() + 1, header()->sectionSize(footer_column_), h);
}

void CxGridView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    place_footer();
}

void CxGridView::follow_first_shown_column() {
    const QHeaderView* h = header();
    int first = -1;
    for (int v = 0; v < h->count() && first < 0; ++v)
        if (const int l = h->logicalIndex(v); !h->isSectionHidden(l))
            first = l;
    if (first < 0)
        return;
    proxy_->set_group_text_column(first);
    // -1 puts the tree on visual column 0 even when that column is hidden.
    if (treePosition() != first)
        setTreePosition(first);
}

void CxGridView::drawRow(QPainter* painter, const QStyleOptionViewItem& options, const QModelIndex& index) const {
    const QHeaderView* h = header();
    const int first = treePosition();
    if (!h->isSectionHidden(0) || first <= 0 || !proxy_->is_group(index.sibling(index.row(), 0))) {
        QTreeView::drawRow(painter, options, index);
        return;
    }
    int right = 0;
    for (int l = 0; l < h->count(); ++l)
        if (!h->isSectionHidden(l))
            right = std::max(right, h->sectionViewportPosition(l) + h->sectionSize(l));
    const int left = h->sectionViewportPosition(first);
    const QModelIndex cell = index.sibling(index.row(), first);
    QStyleOptionViewItem opt = options;
    opt.rect = QRect(left, options.rect.y(), std::max(0, right - left), options.rect.height());
    const bool selected = selectionModel() && selectionModel()->isSelected(cell);
    if (selected)
        opt.state |= QStyle::State_Selected;
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);
    const int indent = (proxy_->level(cell) + (rootIsDecorated() ? 1 : 0)) * indentation();
    drawBranches(painter, QRect(left, opt.rect.y(), indent, opt.rect.height()), cell);
    opt.rect.adjust(indent, 0, 0, 0);
    if (currentIndex().isValid() && currentIndex().row() == index.row() && currentIndex().parent() == index.parent() &&
        hasFocus())
        opt.state |= QStyle::State_HasFocus;
    itemDelegateForIndex(cell)->paint(painter, opt, cell);
}

void CxGridView::paintEvent(QPaintEvent* event) {
    follow_first_shown_column();
    QTreeView::paintEvent(event);
}

}  // namespace zeter::grids
