#include "forms/binding/dataset_table_model.h"

#include "core/db/db_error.h"
#include "core/ui/messages.h"
#include "forms/binding/field_display.h"

#include <QItemSelectionModel>

namespace zeter {

DatasetTableModel::DatasetTableModel(db::Dataset* dataset, QObject* parent) : QAbstractTableModel(parent) {
    set_dataset(dataset);
}

DatasetTableModel::~DatasetTableModel() {
    if (dataset_) dataset_->remove_observer(this);
}

void DatasetTableModel::set_dataset(db::Dataset* dataset) {
    beginResetModel();
    if (dataset_) dataset_->remove_observer(this);
    dataset_ = dataset;
    if (dataset_) dataset_->add_observer(this);
    known_rows_ = dataset_ ? dataset_->fetched_count() : 0;
    endResetModel();
}

void DatasetTableModel::reload() {
    beginResetModel();
    known_rows_ = dataset_ ? dataset_->fetched_count() : 0;
    endResetModel();
    follow_cursor();
}

bool DatasetTableModel::fail(const QString& text) {
    error_ = text;
    if (show_errors_ && !text.isEmpty()) show_error(text);
    return false;
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : known_rows_; }

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !dataset_ ? 0 : dataset_->field_count();
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    if (!dataset_ || !index.isValid() || index.row() >= dataset_->fetched_count()) return {};
    const db::Row& row = dataset_->rows()[static_cast<std::size_t>(index.row())];
    if (index.column() >= static_cast<int>(row.size())) return {};
    const QVariant& v = row[static_cast<std::size_t>(index.column())];
    const db::FieldDef& def = dataset_->field_def(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return field_display_text(def, v);
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        if (db::is_integer_type(def.type) || db::is_float_type(def.type))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !dataset_) return {};
    if (orientation == Qt::Horizontal)
        return section < dataset_->field_count() ? QVariant(dataset_->field_def(section).name) : QVariant();
    return section + 1;
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && !read_only_) f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetTableModel::move_cursor(int row) {
    if (!dataset_) return false;
    if (dataset_->state() != db::EditState::Browse && dataset_->position() != row && !post()) return false;
    if (dataset_->position() == row) return true;
    syncing_cursor_ = true;
    const bool ok = dataset_->move_to(row);
    syncing_cursor_ = false;
    sync_rows();
    return ok;
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    error_.clear();
    if (!dataset_ || role != Qt::EditRole || !index.isValid() || read_only_) return false;
    if (!move_cursor(index.row())) return false;
    const db::Row* row = dataset_->current_row();
    const QVariant old = row ? (*row)[static_cast<std::size_t>(index.column())] : QVariant();
    if (dataset_->state() == db::EditState::Browse && old == value && old.isValid() == value.isValid()) return true;
    if (!dataset_->edit()) return fail(dataset_->last_error());
    if (!dataset_->set_value(index.column(), value)) return fail(dataset_->last_error());
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    if (auto_post_) return post();
    return true;
}

bool DatasetTableModel::post() {
    error_.clear();
    if (!dataset_ || dataset_->state() == db::EditState::Browse) return true;
    if (!dataset_->post()) {
        refused_ = true;
        return fail(dataset_->last_error());
    }
    return true;
}

void DatasetTableModel::cancel() {
    if (dataset_) dataset_->cancel();
}

// The view submits on every change of the current row (on_current_row posts then) and
// when an editor closes; a row just refused is not offered again until it changes.
bool DatasetTableModel::submit() {
    if (selection_ && sender() == selection_) return true;
    if (refused_) return false;
    return post();
}

void DatasetTableModel::revert() { cancel(); }

bool DatasetTableModel::canFetchMore(const QModelIndex& parent) const {
    if (parent.isValid() || !dataset_) return false;
    return known_rows_ < dataset_->fetched_count() || dataset_->can_fetch_more();
}

void DatasetTableModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !dataset_) return;
    if (known_rows_ >= dataset_->fetched_count()) {
        try {
            dataset_->fetch_next_rows();
        } catch (const db::DbException& e) {
            fail(e.message());
        }
    }
    sync_rows();
}

void DatasetTableModel::sync_rows() {
    if (!dataset_) return;
    const int now = dataset_->fetched_count();
    if (now > known_rows_) {
        beginInsertRows({}, known_rows_, now - 1);
        known_rows_ = now;
        endInsertRows();
    } else if (now < known_rows_) {
        beginRemoveRows({}, now, known_rows_ - 1);
        known_rows_ = now;
        endRemoveRows();
        if (now > 0) emit dataChanged(index(0, 0), index(now - 1, columnCount() - 1));
    }
}

void DatasetTableModel::follow_selection(QItemSelectionModel* selection) {
    if (selection_) disconnect(selection_, nullptr, this, nullptr);
    selection_ = selection;
    if (!selection_) return;
    connect(selection_, &QItemSelectionModel::currentRowChanged, this, &DatasetTableModel::on_current_row);
    follow_cursor();
}

void DatasetTableModel::on_current_row(const QModelIndex& current, const QModelIndex& previous) {
    if (syncing_cursor_ || !current.isValid() || !dataset_) return;
    if (move_cursor(current.row())) return;
    // A refused post keeps the user on the edited row.
    if (previous.isValid() && selection_) {
        syncing_cursor_ = true;
        selection_->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        syncing_cursor_ = false;
    }
}

void DatasetTableModel::follow_cursor() {
    if (!selection_ || !dataset_ || syncing_cursor_) return;
    const int pos = dataset_->position();
    if (pos < 0 || pos >= known_rows_) return;
    const QModelIndex cur = selection_->currentIndex();
    if (cur.isValid() && cur.row() == pos) return;
    syncing_cursor_ = true;
    selection_->setCurrentIndex(index(pos, cur.isValid() ? cur.column() : 0),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    syncing_cursor_ = false;
}

bool DatasetTableModel::before_delete(db::Dataset& ds) {
    deleting_row_ = ds.position();
    return true;
}

void DatasetTableModel::after_delete(db::Dataset& ds) {
    if (deleting_row_ >= 0 && deleting_row_ < known_rows_ && ds.fetched_count() == known_rows_ - 1) {
        beginRemoveRows({}, deleting_row_, deleting_row_);
        --known_rows_;
        endRemoveRows();
    }
    deleting_row_ = -1;
    sync_rows();
    follow_cursor();
}

void DatasetTableModel::after_post(db::Dataset&) {
    inserted_row_ = -1;
    sync_rows();
    // A posted row may take another place (in-memory indexes) or values from triggers.
    if (known_rows_ > 0) emit dataChanged(index(0, 0), index(known_rows_ - 1, columnCount() - 1));
    follow_cursor();
}

void DatasetTableModel::after_scroll(db::Dataset&) {
    sync_rows();
    follow_cursor();
}

void DatasetTableModel::state_changed(db::Dataset& ds) {
    if (ds.state() == db::EditState::Browse) refused_ = false;
    const int now = ds.fetched_count();
    if (ds.state() == db::EditState::Insert && inserted_row_ < 0) {
        const int pos = ds.position();
        if (pos >= 0 && pos < now - 1 && now == known_rows_ + 1) {
            beginInsertRows({}, pos, pos);
            known_rows_ = now;
            endInsertRows();
        } else {
            sync_rows();
        }
        inserted_row_ = pos;
    } else if (ds.state() == db::EditState::Browse && inserted_row_ >= 0) {
        // An insert that was cancelled.
        if (now == known_rows_ - 1 && inserted_row_ < known_rows_) {
            beginRemoveRows({}, inserted_row_, inserted_row_);
            --known_rows_;
            endRemoveRows();
        }
        inserted_row_ = -1;
        sync_rows();
    }
    const int pos = ds.position();
    if (pos >= 0 && pos < known_rows_) emit dataChanged(index(pos, 0), index(pos, columnCount() - 1));
    follow_cursor();
}

void DatasetTableModel::field_changed(db::Dataset& ds, int field) {
    refused_ = false;
    const int pos = ds.position();
    if (pos >= 0 && pos < known_rows_) emit dataChanged(index(pos, field), index(pos, field));
}

void DatasetTableModel::dataset_destroyed(db::Dataset&) {
    beginResetModel();
    dataset_ = nullptr;
    known_rows_ = 0;
    endResetModel();
}

}  // namespace zeter
