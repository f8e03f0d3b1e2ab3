/*
 * Turns a flat source model into a tree of groups. rebuild() filters the source's row numbers,
 * sorts and sums them, and hands them to build_level, which splits them into nodes; the model
 * methods then read that tree and fetch cell values from the source. An index carries a pointer
 * into the tree, and node_of and rows_owner tell from it whether it is a node or a data row. Since
 * a rebuild frees the old nodes, it runs inside a model reset. Display masks and picture columns
 * stay outside the tree and are looked up when a cell is read.
 */
#include "grids/cx/grouping_proxy.h"

#include "grids/cx/display_format.h"

#include <QFont>
#include <QPixmap>
#include <QRegularExpression>
#include <QSize>

#include <algorithm>
#include <map>

namespace zeter::grids {

// What an index points at: a node (a group or footer row), or a node's list of data rows
// (the index's row picks the data row).
struct GroupingProxy::Entry {
    // Says which static_cast from Entry is right: Node::Rows when true, Node when false. There are
    // no virtual functions to ask, so the flag must be set before an index is made from the entry.
    bool data_rows = false;
};

struct GroupingProxy::Node : Entry {
    // The entry of this node's data rows.
    struct Rows : Entry {
        explicit Rows(Node* o) : owner(o) { data_rows = true; }
        Node* owner;
    };

    Node* parent = nullptr;
    int row_in_parent = 0;
    int level = 0;
    int group_column = -1;
    bool footer = false;  // the footer row of its parent group
    QString text;         // group rows: "Caption : value"
    std::vector<double> sums;  // group rows (and their footer rows): per summary item
    // The rows under this one: its data rows (source rows) first, then its child nodes.
    std::vector<int> rows;
    std::vector<std::unique_ptr<Node>> children;
    // Holds the address of its own node, so a node must not be moved; the unique_ptr in children
    // keeps it in place while the vector grows or is sorted.
    Rows rows_entry{this};

    int child_count() const { return static_cast<int>(rows.size() + children.size()); }
};

namespace {

// Gives a negative number, 0 or a positive one. Invalid and null values come first and equal each
// other; where QVariant finds no order between two values, their texts are compared without regard
// to case.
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

// The old source is cut off first, else its later changes would still rebuild this tree. A null
// source is allowed and leaves an empty tree.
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

// Defined here because unique_ptr needs the complete Node to delete it, and the header only
// declares it.
GroupingProxy::~GroupingProxy() = default;

// Each setter rebuilds the rows only when it changes something: a layout applied sets all
// of them, and every rebuild walks every row.
void GroupingProxy::set_group_columns(const std::vector<int>& source_columns) {
    if (source_columns == group_columns_)
        return;
    group_columns_ = source_columns;
    rebuild();
    emit grouping_changed();
}

void GroupingProxy::set_sort(int source_column, Qt::SortOrder order) {
    // Without a sort column the direction has no effect on the rows, so it is stored with no
    // rebuild or signal: going from (-1, ascending) to (-1, descending) stops here.
    if (source_column == sort_column_ && (order == sort_order_ || source_column < 0)) {
        sort_order_ = order;
        return;
    }
    sort_column_ = source_column;
    sort_order_ = order;
    rebuild();
    emit sorting_changed();
}

void GroupingProxy::sort(int column, Qt::SortOrder order) { set_sort(column, order); }

void GroupingProxy::set_filter_text(const QString& text) {
    if (text == filter_text_)
        return;
    filter_text_ = text;
    rebuild();
    emit filter_changed();
}

void GroupingProxy::set_filter_hook(FilterHook hook) {
    filter_hook_ = std::move(hook);
    rebuild();
    emit filter_changed();
}

void GroupingProxy::set_like_filter(std::vector<LikeCondition> conditions) {
    like_filter_ = std::move(conditions);
    rebuild();
    emit filter_changed();
}

bool GroupingProxy::filter_active() const {
    return !filter_text_.trimmed().isEmpty() || filter_hook_ || !like_filter_.empty();
}

// Turns the pattern into an anchored regular expression, one character at a time: "a_c%" becomes
// "a.c.*", which takes "abcde" but not "xabc". Other characters are escaped, so a point or bracket
// in the pattern means itself.
bool GroupingProxy::like_matches(const QString& text, const QString& pattern) {
    QString rx;
    rx.reserve(pattern.size() * 2 + 4);
    for (const QChar ch : pattern) {
        if (ch == u'%')
            rx += QStringLiteral(".*");
        else if (ch == u'_')
            rx += u'.';
        else
            rx += QRegularExpression::escape(QString(ch));
    }
    const QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                QRegularExpression::CaseInsensitiveOption |
                                    QRegularExpression::DotMatchesEverythingOption);
    return re.match(text).hasMatch();
}

// Compares the source's shown texts, without this proxy's display masks. An empty list gives
// false, so rebuild() asks only when there are conditions.
bool GroupingProxy::row_passes_like(int row) const {
    for (const LikeCondition& c : like_filter_)
        if (c.column >= 0 && like_matches(source_->index(row, c.column).data().toString(), c.pattern))
            return true;
    return false;
}

void GroupingProxy::set_summaries(std::vector<SummaryItem> items) {
    summaries_ = std::move(items);
    rebuild();
}

void GroupingProxy::set_summary_hook(SummaryHook hook) {
    summary_hook_ = std::move(hook);
    rebuild();
}

void GroupingProxy::set_group_footers(bool on) {
    group_footers_ = on;
    rebuild();
}

// The column takes effect in build_level when a summary item with group_footer sums it; otherwise
// the groups keep the order of their values.
void GroupingProxy::set_group_summary_sort(int source_column, Qt::SortOrder order) {
    group_summary_sort_ = source_column;
    group_summary_order_ = order;
    rebuild();
    emit sorting_changed();
}

void GroupingProxy::set_group_text_hook(GroupTextHook hook) {
    group_text_ = std::move(hook);
    rebuild();
}

QVariant GroupingProxy::order_key(int row, int column) const {
    const QModelIndex at = source_->index(row, column);
    const QVariant stored = at.data(Qt::EditRole);
    return stored.isValid() ? stored : at.data();
}

void GroupingProxy::set_display_format(int source_column, const QString& mask) {
    if (mask.isEmpty())
        formats_.remove(source_column);
    else
        formats_.insert(source_column, mask);
}

void GroupingProxy::set_image_column(int source_column, bool on) {
    if (on)
        image_columns_.insert(source_column, true);
    else
        image_columns_.remove(source_column);
}

// The result is a position in both summaries_ and footer_sums_, which run in parallel. The first
// matching item wins when a column has several.
int GroupingProxy::footer_item(int source_column) const {
    for (std::size_t i = 0; i < summaries_.size(); ++i)
        if (summaries_[i].column == source_column && summaries_[i].footer)
            return static_cast<int>(i);
    return -1;
}

bool GroupingProxy::has_group_footer_sum(int source_column) const {
    for (const SummaryItem& s : summaries_)
        if (s.column == source_column && s.group_footer)
            return true;
    return false;
}

double GroupingProxy::footer_sum(int source_column) const {
    const int i = footer_item(source_column);
    // footer_sums_ can be shorter than summaries_, as when items are set while there is no source
    // and rebuild() calculates nothing; such an item reads as 0.
    return i >= 0 && static_cast<std::size_t>(i) < footer_sums_.size() ? footer_sums_[static_cast<std::size_t>(i)]
                                                                      : 0.0;
}

void GroupingProxy::set_footer_value(int source_column, double value) {
    const int i = footer_item(source_column);
    if (i < 0)
        return;
    // The value lasts until add_to_sums assigns the vector again in a later rebuild. The
    // after-summary hook can set it, since it runs once the sums are in.
    footer_sums_.resize(summaries_.size(), 0.0);
    footer_sums_[static_cast<std::size_t>(i)] = value;
    emit headerDataChanged(Qt::Horizontal, source_column, source_column);
}

QString GroupingProxy::footer_text(int source_column) const {
    const int i = footer_item(source_column);
    if (i < 0)
        return {};
    return format_number_mask(summaries_[static_cast<std::size_t>(i)].format, footer_sum(source_column));
}

// An invalid index stands for the root, which has no sums, and a data row for no node at all, so
// both give 0. Group footers hold a copy of their group's sums and answer alike.
double GroupingProxy::group_sum(const QModelIndex& group, int source_column) const {
    const Node* n = node_of(group);
    if (!n) return 0;
    for (std::size_t i = 0; i < summaries_.size(); ++i)
        if (summaries_[i].column == source_column && summaries_[i].group_footer && i < n->sums.size())
            return n->sums[i];
    return 0;
}

void GroupingProxy::add_to_sums(std::vector<double>& sums, const std::vector<int>& rows, bool group) const {
    // One slot per item, also for the items skipped below, so that position i means the same item
    // in sums and summaries_.
    sums.assign(summaries_.size(), 0.0);
    for (std::size_t i = 0; i < summaries_.size(); ++i) {
        const SummaryItem& item = summaries_[i];
        if ((group ? !item.group_footer : !item.footer) || item.column < 0)
            continue;
        double sum = 0;
        for (int r : rows) {
            // The hook gets the running sum by reference and may change it; true skips the plain
            // adding, where a stored value that is no number adds 0.
            if (summary_hook_ && summary_hook_(r, item, sum))
                continue;
            sum += source_->index(r, item.column).data(Qt::EditRole).toDouble();
        }
        sums[i] = sum;
    }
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

// Splits the rows by the group column at depth and calls itself for each group with the next
// depth. Past the last group column the rows become the node's data rows, so a node holds either
// data rows or groups, plus at most one footer, which comes last.
void GroupingProxy::build_level(Node* parent, std::vector<int> rows, std::size_t depth) {
    if (depth >= group_columns_.size()) {
        parent->rows = std::move(rows);
        return;
    }
    const int column = group_columns_[depth];
    // Groups in the order of their values (stable: rows keep their order inside).
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return compare_values(order_key(a, column), order_key(b, column)) < 0;
    });
    const QString caption_text = caption(column);
    std::size_t i = 0;
    // One pass takes the run [i, j) of neighbours with the same shown value: A, A, B give [0, 2)
    // and [2, 3). Equal values that are not neighbours would make separate groups, so the sort
    // above is needed.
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
        if (group_text_) {
            const QString own = group_text_(column, caption_text, value);
            if (!own.isEmpty())
                g->text = own;
        }
        // parent has no data rows at this point, so the count of its children is also the row.
        g->row_in_parent = static_cast<int>(parent->children.size());
        Node* raw = g.get();
        parent->children.push_back(std::move(g));
        std::vector<int> members(rows.begin() + static_cast<long>(i), rows.begin() + static_cast<long>(j));
        // The sums must be taken before members is moved into the next level.
        if (!summaries_.empty())
            add_to_sums(raw->sums, members, true);
        build_level(raw, std::move(members), depth + 1);
        // The footer is added after the group's own level is built and sorted, which keeps it
        // last. child_count() is read before it is pushed: three data rows give the footer row 3.
        if (group_footers_ && !summaries_.empty()) {
            auto f = std::make_unique<Node>();
            f->parent = raw;
            f->level = raw->level + 1;
            f->footer = true;
            f->sums = raw->sums;
            f->row_in_parent = raw->child_count();
            raw->children.push_back(std::move(f));
        }
        i = j;
    }
    if (group_summary_sort_ >= 0) {
        // summaries_.size() means no item was found. Otherwise sums[item] exists in the children:
        // they are all groups here, as the parent's own footer is added later by the caller, and
        // each had its sums filled above.
        std::size_t item = summaries_.size();
        for (std::size_t k = 0; k < summaries_.size(); ++k)
            if (summaries_[k].column == group_summary_sort_ && summaries_[k].group_footer)
                item = k;
        if (item < summaries_.size()) {
            const bool desc = group_summary_order_ == Qt::DescendingOrder;
            std::stable_sort(parent->children.begin(), parent->children.end(),
                             [&](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) {
                                 return desc ? a->sums[item] > b->sums[item] : a->sums[item] < b->sums[item];
                             });
            // Sorting moved the nodes but not their row numbers; without this, parent() would make
            // indexes for the old places.
            for (std::size_t k = 0; k < parent->children.size(); ++k)
                parent->children[k]->row_in_parent = static_cast<int>(parent->rows.size() + k);
        }
    }
}

// The reset brackets the whole work because indexes hold pointers to the old nodes, which are
// freed as soon as root_ is replaced; the views must drop those indexes and ask again.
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
            if (!like_filter_.empty() && !row_passes_like(r))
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
            // Keys are read once per row, not at each comparison. The vector has a place for all n
            // source rows since it is indexed by source row, not by position in rows.
            std::vector<QVariant> keys(static_cast<std::size_t>(n));
            for (int r : rows)
                keys[static_cast<std::size_t>(r)] = order_key(r, sort_column_);
            const bool desc = sort_order_ == Qt::DescendingOrder;
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
                const int d = compare_values(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
                // Descending asks for greater instead of reversing the result, so rows with equal
                // keys keep the source's order both ways.
                return desc ? d > 0 : d < 0;
            });
        }
        if (!summaries_.empty())
            add_to_sums(footer_sums_, rows, false);
        else
            footer_sums_.clear();
        build_level(root_.get(), std::move(rows), 0);
    }
    // Runs with tree and sums complete but still inside the reset. The hook must not call
    // rebuild() or a setter that does, as that would call the hook again.
    if (after_summary_)
        after_summary_(*this);
    endResetModel();
}

const GroupingProxy::Node* GroupingProxy::node_of(const QModelIndex& index) const {
    if (!index.isValid()) return root_.get();
    const auto* e = static_cast<const Entry*>(index.internalPointer());
    return e->data_rows ? nullptr : static_cast<const Node*>(e);
}

const GroupingProxy::Node* GroupingProxy::rows_owner(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    const auto* e = static_cast<const Entry*>(index.internalPointer());
    return e->data_rows ? static_cast<const Node::Rows*>(e)->owner : nullptr;
}

// Data rows share the node's single rows_entry and differ by their row number alone; the rows
// after them have nodes of their own. With two data rows and a footer, row 1 gives rows_entry and
// row 2 gives children[0].
QModelIndex GroupingProxy::index(int row, int column, const QModelIndex& parent) const {
    const Node* p = node_of(parent);
    if (!p || row < 0 || column < 0 || row >= p->child_count() || column >= columnCount()) return {};
    const auto data_rows = static_cast<int>(p->rows.size());
    const Entry* e = row < data_rows ? static_cast<const Entry*>(&p->rows_entry)
                                     : p->children[static_cast<std::size_t>(row - data_rows)].get();
    return createIndex(row, column, e);
}

// A data row lies under the node that owns its list, a node under its parent. The root has no
// index of its own and comes out as the invalid one.
QModelIndex GroupingProxy::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    const Node* owner = rows_owner(child);
    const Node* p = owner ? owner : node_of(child)->parent;
    if (!p || p == root_.get())
        return {};
    return createIndex(p->row_in_parent, 0, static_cast<const Entry*>(p));
}

int GroupingProxy::rowCount(const QModelIndex& parent) const {
    // Children hang under column 0 alone, as Qt's tree views expect.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Node* n = node_of(parent);
    return n ? n->child_count() : 0;
}

int GroupingProxy::columnCount(const QModelIndex&) const { return source_ ? source_->columnCount() : 0; }

// The checks come first: an invalid index would be taken for the root, and another model's
// internal pointer is no Entry.
bool GroupingProxy::is_group(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return false;
    const Node* n = node_of(index);
    return n && !n->footer;
}

bool GroupingProxy::is_group_footer(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return false;
    const Node* n = node_of(index);
    return n && n->footer;
}

// Counts the nodes between the row and the root. With two group columns an outer group gives 0, an
// inner group 1, and the inner group's data rows and footer 2.
int GroupingProxy::level(const QModelIndex& index) const {
    if (!index.isValid()) return 0;
    const Node* owner = rows_owner(index);
    int l = 0;
    for (const Node* n = owner ? owner : node_of(index)->parent; n && n != root_.get(); n = n->parent) ++l;
    return l;
}

int GroupingProxy::source_row(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return -1;
    const Node* owner = rows_owner(index);
    if (!owner || index.row() >= static_cast<int>(owner->rows.size())) return -1;
    return owner->rows[static_cast<std::size_t>(index.row())];
}

QModelIndex GroupingProxy::index_of_source_row(int row, int column) const {
    if (row < 0 || !root_ || column < 0 || column >= columnCount())
        return {};
    // Depth first through the groups, without recursion: the levels are few, the rows many.
    std::vector<const Node*> pending{root_.get()};
    while (!pending.empty()) {
        const Node* n = pending.back();
        pending.pop_back();
        const auto at = std::find(n->rows.begin(), n->rows.end(), row);
        if (at != n->rows.end())
            return createIndex(static_cast<int>(at - n->rows.begin()), column,
                               static_cast<const Entry*>(&n->rows_entry));
        for (const std::unique_ptr<Node>& child : n->children)
            if (child->child_count() > 0) pending.push_back(child.get());
    }
    return {};
}

QVariant GroupingProxy::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !source_)
        return {};
    const Node* n = node_of(index);
    if (n && n->footer) {
        if (role == Qt::DisplayRole)
            for (std::size_t i = 0; i < summaries_.size() && i < n->sums.size(); ++i)
                if (summaries_[i].column == index.column() && summaries_[i].group_footer)
                    return format_number_mask(summaries_[i].format, n->sums[i]);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    }
    if (n) {
        // Also in column 0, where printers and exporters read a group row's text.
        if ((index.column() == group_text_column_ || index.column() == 0) &&
            (role == Qt::DisplayRole || role == Qt::ToolTipRole))
            return n->text;
        if (role == Qt::FontRole && index.column() == group_text_column_) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    const int row = source_row(index);
    if (row < 0) return {};
    const int column = index.column();
    if (image_columns_.contains(column)) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return {};
        const QVariant v = source_->index(row, column).data(Qt::EditRole);
        if (role == Qt::DecorationRole) {
            QPixmap p;
            // Four less than the row height: 56 of 60. Bytes that don't load as a picture give an
            // empty cell.
            if (!v.isNull() && p.loadFromData(v.toByteArray()))
                return p.scaledToHeight(kImageRowHeight - 4);
            return {};
        }
        if (role == Qt::SizeHintRole && !v.isNull() && !v.toByteArray().isEmpty())
            return QSize(kImageRowHeight, kImageRowHeight);
    }
    // The mask is applied to the stored value, since the shown text may no longer read as a number
    // or date.
    if (role == Qt::DisplayRole && formats_.contains(column))
        return format_display_value(formats_.value(column), source_->index(row, column).data(Qt::EditRole));
    return source_->index(row, column).data(role);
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
    if (n && n->footer) return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (n) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return source_->index(source_row(index), index.column()).flags() & ~Qt::ItemNeverHasChildren;
}

// Group and footer rows have no source row and refuse the value. Nothing is emitted here: the
// source's own change signal comes back through connect_source().
bool GroupingProxy::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int r = source_row(index);
    return r >= 0 && source_ && source_->setData(source_->index(r, index.column()), value, role);
}

// Only the top level fetches: new source rows may belong to any group, and they come in through
// rowsInserted and a rebuild.
bool GroupingProxy::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && source_ && source_->canFetchMore({});
}

void GroupingProxy::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid() && source_)
        source_->fetchMore({});
}

}  // namespace zeter::grids
