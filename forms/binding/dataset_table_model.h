#pragma once
// The table model of every grid: a dataset's rows as a QAbstractTableModel. Rows come in
// as the view asks for them (canFetchMore/fetchMore over a query opened in rowsets), the
// view's current row and the dataset's cursor move together, and edits go through the
// dataset: a cell is written into the edited row and posted; a refused post is shown
// through the message boxes and the edit stays, so that nothing typed is lost.
//
// Without a column list every field is a column under its name. A caller's list chooses
// the columns, their order and captions (a field may come twice, a column may be hidden
// and shown later), check-box columns for Boolean fields (written through the dataset like
// any edit) and a column of record numbers; a row-style hook colours whole rows.

#include "core/db/dataset.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>

#include <functional>
#include <vector>

class QItemSelectionModel;

namespace zeter {

struct TableColumn {
    enum class Kind { Value, Check, RecordNumber };
    QString field;        // the dataset's field (not for RecordNumber)
    QString caption;      // empty: the field's name ("Št." for record numbers)
    Kind kind = Kind::Value;
    bool hidden = false;
    // Check: what a tick and a cleared box write; invalid: by the field's type (true/false,
    // 1/0, "T"/"F"). A value equal to checked_value shows a tick.
    QVariant checked_value;
    QVariant unchecked_value;
    // Value: a floating-point field shown with thousands points and so many decimals
    // ("#,##0.00" for 2); below 0 the field's own text.
    int decimals = -1;

    static TableColumn value(const QString& field, const QString& caption = {}) {
        return {field, caption, Kind::Value, false, {}, {}, -1};
    }
    static TableColumn check(const QString& field, const QString& caption = {}) {
        return {field, caption, Kind::Check, false, {}, {}, -1};
    }
    static TableColumn record_number(const QString& caption = {}) {
        return {{}, caption, Kind::RecordNumber, false, {}, {}, -1};
    }
};

// Colours and weight of one row; invalid colours keep the view's.
struct RowStyle {
    QColor background;
    QColor text;
    bool bold = false;
};
using RowStyleHook = std::function<RowStyle(const db::Dataset& dataset, int row)>;

class DatasetTableModel : public QAbstractTableModel, private db::DatasetObserver {
    Q_OBJECT
public:
    explicit DatasetTableModel(db::Dataset* dataset = nullptr, QObject* parent = nullptr);
    ~DatasetTableModel() override;

    void set_dataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return dataset_; }
    // Shows the dataset afresh (after it was reopened).
    void reload();

    // The caller's columns; false (and last_error(), shown) when a field is not in the
    // dataset, the columns then stay as they were. An empty list: every field.
    bool set_columns(std::vector<TableColumn> columns);
    const std::vector<TableColumn>& columns() const { return columns_; }
    // The caller's column (index into columns()) shown or hidden.
    void set_column_hidden(int list_index, bool hidden);
    // The caption of a model column (also without a list: the fields' columns).
    void set_caption(int column, const QString& caption);
    // The dataset's field behind a model column; -1 for record numbers.
    int field_of_column(int column) const;
    TableColumn::Kind column_kind(int column) const;

    void set_row_style_hook(RowStyleHook hook);

    void set_read_only(bool on) { read_only_ = on; }
    bool read_only() const { return read_only_; }
    // Each written cell is posted at once (on), or the row waits for submit() or a move
    // to another row (off).
    void set_auto_post(bool on) { auto_post_ = on; }
    // Refused edits are shown in an error box; off where the dataset reports them itself.
    void set_show_errors(bool on) { show_errors_ = on; }
    const QString& last_error() const { return error_; }

    // Keeps the view's current row and the dataset's cursor in step.
    void follow_selection(QItemSelectionModel* selection);

    // Posts the edited row; false (shown) when it is refused, the edit then stays.
    bool post();
    void cancel();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    bool submit() override;
    void revert() override;

private:
    bool before_delete(db::Dataset&) override;
    void after_delete(db::Dataset&) override;
    void after_post(db::Dataset&) override;
    void after_scroll(db::Dataset&) override;
    void state_changed(db::Dataset&) override;
    void field_changed(db::Dataset&, int field) override;
    void dataset_destroyed(db::Dataset&) override;

    bool fail(const QString& text);
    struct Shown {
        int list_index;  // into columns_, -1 without a list
        int field;       // -1: record numbers or a field the dataset lacks now
    };
    void resolve_columns() const;
    const Shown* shown(int column) const;
    bool write_cell(int row, int field, const QVariant& value, const QString& caption = {});
    bool is_checked(const TableColumn& column, int field, const QVariant& v) const;
    QVariant check_value(const TableColumn& column, int field, bool checked) const;
    // Announces rows the dataset fetched since the view last heard of them.
    void sync_rows();
    bool move_cursor(int row);
    void follow_cursor();
    void on_current_row(const QModelIndex& current, const QModelIndex& previous);
    void count_after_showing() const;

    db::Dataset* dataset_ = nullptr;
    int known_rows_ = 0;
    int deleting_row_ = -1;
    int inserted_row_ = -1;
    bool read_only_ = false;
    bool auto_post_ = true;
    bool show_errors_ = true;
    bool syncing_cursor_ = false;
    bool refused_ = false;  // the edited row's last post was refused
    QString error_;
    QPointer<QItemSelectionModel> selection_;
    std::vector<TableColumn> columns_;
    mutable std::vector<Shown> shown_;  // with a list: the model's columns
    std::vector<QString> captions_;  // by model column, set_caption
    mutable int resolved_fields_ = -1;  // the field count shown_ was resolved for
    int generation_ = 0;                // of the dataset shown
    mutable bool count_asked_ = false;
    RowStyleHook row_style_;
};

}  // namespace zeter
