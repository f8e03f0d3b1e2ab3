#pragma once
// The table model of every grid: a dataset's rows as a QAbstractTableModel. Rows come in
// as the view asks for them (canFetchMore/fetchMore over a query opened in rowsets), the
// view's current row and the dataset's cursor move together, and edits go through the
// dataset: a cell is written into the edited row and posted; a refused post is shown
// through the message boxes and the edit stays, so that nothing typed is lost.

#include "core/db/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

class QItemSelectionModel;

namespace zeter {

class DatasetTableModel : public QAbstractTableModel, private db::DatasetObserver {
    Q_OBJECT
public:
    explicit DatasetTableModel(db::Dataset* dataset = nullptr, QObject* parent = nullptr);
    ~DatasetTableModel() override;

    void set_dataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return dataset_; }
    // Shows the dataset afresh (after it was reopened).
    void reload();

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
    // Announces rows the dataset fetched since the view last heard of them.
    void sync_rows();
    bool move_cursor(int row);
    void follow_cursor();
    void on_current_row(const QModelIndex& current, const QModelIndex& previous);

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
};

}  // namespace zeter
