#pragma once
// The rows of a flat table model as the cx grid view shows them: grouped by one or more
// columns (a group row "Caption : value" over its rows, groups within groups, optionally
// a footer row under each group with its sums), sorted by one column, and limited by a
// filter (a text found in any column, an OR list of LIKE conditions, and a caller's
// hook). Summary items sum columns over all shown rows (the footer) and per group; a
// custom-summary hook may take a record's adding over, an after-summary hook may set the
// footer's values, and groups may be ordered by their sum of a column. Columns may have a
// display mask or show JPEG pictures. The tree is rebuilt whenever the source changes;
// the source's rows are never copied, and a data row is only its number in its group's list
// (group and footer rows are nodes).

#include "forms/binding/view_rows.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace zeter::grids {

struct SummaryItem {
    int column = -1;           // the source column summed
    bool footer = true;        // in the footer under the rows
    bool group_footer = true;  // in every group's footer row
    QString format = QStringLiteral("#,##0.00");
};

struct LikeCondition {
    int column = -1;
    QString pattern;  // "%" any run, "_" one character; case-insensitive
};

class GroupingProxy : public QAbstractItemModel, public SourceRows {
    Q_OBJECT
public:
    using FilterHook = std::function<bool(const QAbstractItemModel& source, int source_row)>;
    // Called for every record a summary item adds; true when the hook did the adding
    // (or decided that the record adds nothing).
    using SummaryHook = std::function<bool(int source_row, const SummaryItem& item, double& sum)>;
    using AfterSummaryHook = std::function<void(GroupingProxy& proxy)>;
    // A group row's text for the group value; empty keeps "Caption : value".
    using GroupTextHook = std::function<QString(int source_column, const QString& caption, const QVariant& value)>;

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

    // Summaries (the items replace the earlier ones; the sums are computed anew).
    void set_summaries(std::vector<SummaryItem> items);
    const std::vector<SummaryItem>& summaries() const { return summaries_; }
    void set_summary_hook(SummaryHook hook);
    void set_after_summary_hook(AfterSummaryHook hook) { after_summary_ = std::move(hook); }
    void recalculate_summary() { rebuild(); }
    // The footer's item of the column (-1: none) and its value; setting it shows the
    // value instead of the computed sum until the next calculation.
    int footer_item(int source_column) const;
    bool has_footer_sum(int source_column) const { return footer_item(source_column) >= 0; }
    bool has_group_footer_sum(int source_column) const;
    double footer_sum(int source_column) const;
    void set_footer_value(int source_column, double value);
    QString footer_text(int source_column) const;
    // The sum of a group row's records for the column (0 when it has no group sum).
    double group_sum(const QModelIndex& group, int source_column) const;
    // A footer row under every group's rows.
    void set_group_footers(bool on);
    bool group_footers() const { return group_footers_; }
    // Groups ordered by their sum of the column (-1: by their values); the order is the
    // sort order given.
    void set_group_summary_sort(int source_column, Qt::SortOrder order = Qt::AscendingOrder);
    int group_summary_sort() const { return group_summary_sort_; }
    void set_group_text_hook(GroupTextHook hook);

    // The OR list: a row shows when any condition matches (empty: no such filter).
    void set_like_filter(std::vector<LikeCondition> conditions);
    const std::vector<LikeCondition>& like_filter() const { return like_filter_; }
    static bool like_matches(const QString& text, const QString& pattern);
    // A filter of any kind limits the rows.
    bool filter_active() const;

    // Display mask of a column (display_format.h; empty: the source's text).
    void set_display_format(int source_column, const QString& mask);
    QString display_format(int source_column) const { return formats_.value(source_column); }
    // A column whose values are JPEG (or other) picture bytes: shown as pictures, rows
    // with one at least image_row_height high.
    void set_image_column(int source_column, bool on);
    bool is_image_column(int source_column) const { return image_columns_.contains(source_column); }
    static constexpr int kImageRowHeight = 60;

    // The column whose cell holds a group row's text (the view's first shown column).
    void set_group_text_column(int column) { group_text_column_ = column; }
    int group_text_column() const { return group_text_column_; }

    bool is_group(const QModelIndex& index) const;
    bool is_group_footer(const QModelIndex& index) const;
    int level(const QModelIndex& index) const;  // 0 for the outermost rows
    // The source row of a data row; -1 for a group row and for an index of another model.
    int source_row(const QModelIndex& index) const;
    // The data row of a source row in the given column; invalid when the filter hides it.
    QModelIndex index_of_source_row(int source_row, int column) const override;
    QAbstractItemModel* rows_source() const override { return source_; }
    int source_row_of(const QModelIndex& index) const override { return source_row(index); }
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

signals:
    void filter_changed();
    void sorting_changed();
    void grouping_changed();

private:
    struct Entry;
    struct Node;
    // The group or footer row of an index (the root for none); null for a data row.
    const Node* node_of(const QModelIndex& index) const;
    // The node whose data rows hold the index's row; null for a group or footer row.
    const Node* rows_owner(const QModelIndex& index) const;
    void connect_source();
    void build_level(Node* parent, std::vector<int> rows, std::size_t depth);
    void add_to_sums(std::vector<double>& sums, const std::vector<int>& rows, bool group) const;
    bool row_passes_like(int row) const;
    // The value a row sorts by: the stored one (numbers as numbers, dates as dates), the
    // shown text where the source keeps none.
    QVariant order_key(int row, int column) const;

    QPointer<QAbstractItemModel> source_;
    std::unique_ptr<Node> root_;
    std::vector<int> group_columns_;
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
    QString filter_text_;
    FilterHook filter_hook_;
    QHash<int, QString> captions_;
    QHash<int, QString> formats_;
    QHash<int, bool> image_columns_;
    int filtered_ = 0;
    std::vector<SummaryItem> summaries_;
    std::vector<double> footer_sums_;
    SummaryHook summary_hook_;
    AfterSummaryHook after_summary_;
    GroupTextHook group_text_;
    bool group_footers_ = false;
    int group_summary_sort_ = -1;
    Qt::SortOrder group_summary_order_ = Qt::AscendingOrder;
    std::vector<LikeCondition> like_filter_;
    int group_text_column_ = 0;
};

}  // namespace zeter::grids
