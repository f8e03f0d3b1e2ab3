#include "grids/cx/grouping_proxy.h"

#include <QFont>

#include <algorithm>
#include <map>

namespace zeter::grids {

struct GroupingProxy::Node {
    Node* parent = nullptr;
    int row_in_parent = 0;
    int level = 0;
    int source_row = -1;  // data rows
    int group_column = -1;
    QString text;         // group rows: "Caption : value"
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

int compare_values(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || a.isNull())
        return (!b.isValid() || b.isNull()) ? 0 : -1;
    if (!b.isValid() || b.isNull())
        return 1;
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Less)
        return -1;
    if (o == QPartialOrdering::Greater)
        return 1;
    if (o == QPartialOrdering::Equivalent)
        return 0;
    return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}

}  // namespace

GroupingProxy::GroupingProxy(QAbstractItemModel* source, QObject* parent)
    : QAbstractItemModel(parent), source_(source), root_(std::make_unique<Node>()) {
    connect_source();
    rebuild();
}

void GroupingProxy::set_source(QAbstractItemModel* source) {
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    connect_source();
    rebuild();
}

void GroupingProxy::connect_source() {
    if (!source_)
        return;
    auto again = [this] { rebuild(); };
    connect(source_, &QAbstractItemModel::modelReset, this, again);
    connect(source_, &QAbstractItemModel::rowsInserted, this, again);
    connect(source_, &QAbstractItemModel::rowsRemoved, this, again);
    connect(source_, &QAbstractItemModel::columnsInserted, this, again);
    connect(source_, &QAbstractItemModel::columnsRemoved, this, again);
    connect(source_, &QAbstractItemModel::layoutChanged, this, again);
    connect(source_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
                if (!group_columns_.empty() || sort_column_ >= 0 || !filter_text_.isEmpty() || filter_hook_) {
                    rebuild();
                    return;
                }
                // Without grouping the rows stand in the source's order.
                emit dataChanged(index(tl.row(), tl.column()), index(br.row(), br.column()), roles);
            });
    connect(source_, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
}

GroupingProxy::~GroupingProxy() = default;

// Each setter rebuilds the rows only when it changes something: a layout applied sets all
// of them, and every rebuild walks every row.
void GroupingProxy::set_group_columns(const std::vector<int>& source_columns) {
    if (source_columns == group_columns_)
        return;
    group_columns_ = source_columns;
    rebuild();
}

void GroupingProxy::set_sort(int source_column, Qt::SortOrder order) {
    if (source_column == sort_column_ && (order == sort_order_ || source_column < 0)) {
        sort_order_ = order;
        return;
    }
    sort_column_ = source_column;
    sort_order_ = order;
    rebuild();
}

void GroupingProxy::sort(int column, Qt::SortOrder order) { set_sort(column, order); }

void GroupingProxy::set_filter_text(const QString& text) {
    if (text == filter_text_)
        return;
    filter_text_ = text;
    rebuild();
}

void GroupingProxy::set_filter_hook(FilterHook hook) {
    filter_hook_ = std::move(hook);
    rebuild();
}

void GroupingProxy::set_caption(int source_column, const QString& caption) {
    if (captions_.value(source_column) == caption)
        return;
    if (caption.isEmpty())
        captions_.remove(source_column);
    else
        captions_.insert(source_column, caption);
    emit headerDataChanged(Qt::Horizontal, source_column, source_column);
}

QString GroupingProxy::caption(int source_column) const {
    if (captions_.contains(source_column))
        return captions_.value(source_column);
    return source_ ? source_->headerData(source_column, Qt::Horizontal).toString() : QString();
}

int GroupingProxy::record_count() const { return source_ ? source_->rowCount() : 0; }

void GroupingProxy::build_level(Node* parent, std::vector<int> rows, std::size_t depth) {
    if (depth >= group_columns_.size()) {
        for (int r : rows) {
            auto n = std::make_unique<Node>();
            n->parent = parent;
            n->level = parent->level + (parent == root_.get() ? 0 : 1);
            n->source_row = r;
            n->row_in_parent = static_cast<int>(parent->children.size());
            parent->children.push_back(std::move(n));
        }
        return;
    }
    const int column = group_columns_[depth];
    // Groups in the order of their values (stable: rows keep their order inside).
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return compare_values(source_->index(a, column).data(), source_->index(b, column).data()) < 0;
    });
    const QString caption_text = caption(column);
    std::size_t i = 0;
    while (i < rows.size()) {
        const QVariant value = source_->index(rows[i], column).data();
        std::size_t j = i + 1;
        while (j < rows.size() && compare_values(source_->index(rows[j], column).data(), value) == 0)
            ++j;
        auto g = std::make_unique<Node>();
        g->parent = parent;
        g->level = parent == root_.get() ? 0 : parent->level + 1;
        g->group_column = column;
        g->text = caption_text + QStringLiteral(" : ") + source_->index(rows[i], column).data().toString();
        g->row_in_parent = static_cast<int>(parent->children.size());
        Node* raw = g.get();
        parent->children.push_back(std::move(g));
        build_level(raw, std::vector<int>(rows.begin() + static_cast<long>(i), rows.begin() + static_cast<long>(j)),
                    depth + 1);
        i = j;
    }
}

void GroupingProxy::rebuild() {
    beginResetModel();
    root_ = std::make_unique<Node>();
    filtered_ = 0;
    if (source_) {
        const int n = source_->rowCount();
        const int columns = source_->columnCount();
        const QString needle = filter_text_.trimmed();
        std::vector<int> rows;
        rows.reserve(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) {
            if (filter_hook_ && !filter_hook_(*source_, r))
                continue;
            if (!needle.isEmpty()) {
                bool found = false;
                for (int c = 0; c < columns && !found; ++c)
                    found = source_->index(r, c).data().toString().contains(needle, Qt::CaseInsensitive);
                if (!found)
                    continue;
            }
            rows.push_back(r);
        }
        filtered_ = static_cast<int>(rows.size());
        if (sort_column_ >= 0 && sort_column_ < columns) {
            std::vector<QVariant> keys(static_cast<std::size_t>(n));
            for (int r : rows)
                keys[static_cast<std::size_t>(r)] = source_->index(r, sort_column_).data();
            const bool desc = sort_order_ == Qt::DescendingOrder;
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
                const int d = compare_values(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
                return desc ? d > 0 : d < 0;
            });
        }
        build_level(root_.get(), std::move(rows), 0);
    }
    endResetModel();
}

GroupingProxy::Node* GroupingProxy::node_of(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

QModelIndex GroupingProxy::index(int row, int column, const QModelIndex& parent) const {
    const Node* p = node_of(parent);
    if (row < 0 || column < 0 || row >= static_cast<int>(p->children.size()) || column >= columnCount())
        return {};
    return createIndex(row, column, p->children[static_cast<std::size_t>(row)].get());
}

QModelIndex GroupingProxy::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    const Node* n = node_of(child);
    Node* p = n->parent;
    if (!p || p == root_.get())
        return {};
    return createIndex(p->row_in_parent, 0, p);
}

int GroupingProxy::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(node_of(parent)->children.size());
}

int GroupingProxy::columnCount(const QModelIndex&) const { return source_ ? source_->columnCount() : 0; }

bool GroupingProxy::is_group(const QModelIndex& index) const {
    return index.isValid() && node_of(index)->source_row < 0;
}

int GroupingProxy::level(const QModelIndex& index) const {
    int l = 0;
    for (const Node* n = node_of(index); n && n->parent && n->parent != root_.get(); n = n->parent)
        ++l;
    return l;
}

int GroupingProxy::source_row(const QModelIndex& index) const {
    return index.isValid() ? node_of(index)->source_row : -1;
}

QVariant GroupingProxy::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !source_)
        return {};
    const Node* n = node_of(index);
    if (n->source_row < 0) {
        const bool text_column = index.column() == 0 || index.column() == group_text_column_;
        if (text_column && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
            return n->text;
        if (role == Qt::FontRole && text_column) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    return source_->index(n->source_row, index.column()).data(role);
}

QVariant GroupingProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return caption(section);
    return source_ ? source_->headerData(section, orientation, role) : QVariant();
}

Qt::ItemFlags GroupingProxy::flags(const QModelIndex& index) const {
    if (!index.isValid() || !source_)
        return Qt::NoItemFlags;
    const Node* n = node_of(index);
    if (n->source_row < 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return source_->index(n->source_row, index.column()).flags() & ~Qt::ItemNeverHasChildren;
}

bool GroupingProxy::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int r = source_row(index);
    return r >= 0 && source_ && source_->setData(source_->index(r, index.column()), value, role);
}

bool GroupingProxy::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && source_ && source_->canFetchMore({});
}

void GroupingProxy::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid() && source_)
        source_->fetchMore({});
}

}  // namespace zeter::grids
