#pragma once
// The rows of a flat table model as the cx grid view shows them: grouped by one or more
// columns (a group row "Caption : value" over its rows, groups within groups), sorted by
// one column, and limited by a filter (a text found in any column, and a caller's hook).
// The tree is rebuilt whenever the source changes; the source's rows are never copied.

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace zeter::grids {

class GroupingProxy : public QAbstractItemModel {
    Q_OBJECT
public:
    using FilterHook = std::function<bool(const QAbstractItemModel& source, int source_row)>;

    explicit GroupingProxy(QAbstractItemModel* source, QObject* parent = nullptr);
    ~GroupingProxy() override;

    QAbstractItemModel* source() const { return source_; }
    // Another source (a proxy of extra columns over the old one); the rows are built anew.
    void set_source(QAbstractItemModel* source);

    void set_group_columns(const std::vector<int>& source_columns);
    const std::vector<int>& group_columns() const { return group_columns_; }
    // -1: the source's order.
    void set_sort(int source_column, Qt::SortOrder order);
    int sort_column() const { return sort_column_; }
    Qt::SortOrder sort_order() const { return sort_order_; }
    void set_filter_text(const QString& text);
    const QString& filter_text() const { return filter_text_; }
    void set_filter_hook(FilterHook hook);
    // Captions shown instead of the source's (empty: the source's).
    void set_caption(int source_column, const QString& caption);
    QString caption(int source_column) const;

    // A group row's text stands in column 0 and also in this column, where a view whose
    // column 0 is hidden draws its group rows.
    void set_group_text_column(int column) { group_text_column_ = column; }
    int group_text_column() const { return group_text_column_; }

    bool is_group(const QModelIndex& index) const;
    int level(const QModelIndex& index) const;  // 0 for the outermost rows
    // The source row of a data row; -1 for a group row.
    int source_row(const QModelIndex& index) const;
    // Data rows after the filter, and all the source's rows.
    int filtered_count() const { return filtered_; }
    int record_count() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void rebuild();

private:
    struct Node;
    Node* node_of(const QModelIndex& index) const;
    void connect_source();
    void build_level(Node* parent, std::vector<int> rows, std::size_t depth);

    QPointer<QAbstractItemModel> source_;
    std::unique_ptr<Node> root_;
    std::vector<int> group_columns_;
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
    QString filter_text_;
    FilterHook filter_hook_;
    QHash<int, QString> captions_;
    int filtered_ = 0;
    int group_text_column_ = 0;
};

}  // namespace zeter::grids
