/*
 * Presents a dataset as a Qt table and keeps three things in step: the row count announced to the
 * views (known_rows_), the dataset's cursor and the current row of a followed selection. Edits run
 * from setData through write_cell, which moves the cursor, edits the field and may post; the
 * dataset reports back through the observer methods at the end. syncing_cursor_ breaks the circle
 * between cursor and selection, since each follows the other. Columns are either the dataset's
 * fields or a given list, resolved when first needed.
 */
#include "forms/binding/dataset_table_model.h"

#include "core/db/db_error.h"
#include "core/ui/messages.h"
#include "forms/binding/field_display.h"
#include "forms/binding/view_rows.h"

#include <QFont>
#include <QItemSelectionModel>
#include <QLocale>
#include <QTimer>

namespace zeter {

namespace {

// The rows the view shows: those fetched so far, or every counted row of a windowed
// dataset (the window a row lies in is fetched when the row is shown; until the rows are
// counted, those it has seen).
int rows_of(db::Dataset* ds) { return ds->windowed() ? ds->known_row_count() : ds->fetched_count(); }

// The values of a row; null when it cannot be had (a window that failed to come).
const db::Row* row_at(db::Dataset* ds, int row) {
    // The cursor's row is taken as the dataset gives it, without asking for a window of rows.
    if (row == ds->position() && ds->current_row()) return ds->current_row();
    try {
        if (!ds->hold_row(row)) return nullptr;
    } catch (const db::DbException&) {
        return nullptr;
    }
    // rows() holds just the current window: with the first held row 200, row 250 is element 50.
    const int i = row - ds->first_held_row();
    if (i < 0 || i >= ds->held_count()) return nullptr;
    return &ds->rows()[static_cast<std::size_t>(i)];
}

}  // namespace

DatasetTableModel::DatasetTableModel(db::Dataset* dataset, QObject* parent) : QAbstractTableModel(parent) {
    set_dataset(dataset);
}

DatasetTableModel::~DatasetTableModel() {
    // The dataset may outlive the model and would otherwise keep calling it.
    if (dataset_) dataset_->remove_observer(this);
}

void DatasetTableModel::set_dataset(db::Dataset* dataset) {
    beginResetModel();
    // The old dataset is left before the new one is joined, so the model observes one dataset at a
    // time.
    if (dataset_) dataset_->remove_observer(this);
    dataset_ = dataset;
    if (dataset_) dataset_->add_observer(this);
    known_rows_ = dataset_ ? rows_of(dataset_) : 0;
    resolved_fields_ = -1;
    // A count queued for the previous dataset compares this number and gives up.
    ++generation_;
    count_asked_ = false;
    endResetModel();
}

void DatasetTableModel::reload() {
    beginResetModel();
    known_rows_ = dataset_ ? rows_of(dataset_) : 0;
    resolved_fields_ = -1;
    count_asked_ = false;
    endResetModel();
    // A reset clears the current index of a selection on this model, so the cursor's row is set
    // again, after endResetModel.
    follow_cursor();
}

// A windowed dataset shows its first rows before it counts them: the count is asked for
// once the view has shown rows, and the grid then has every row.
void DatasetTableModel::count_after_showing() const {
    if (count_asked_ || !dataset_ || !dataset_->windowed() || !dataset_->can_fetch_more()) return;
    count_asked_ = true;
    // data() is const, yet it is the place where the showing of rows is noticed; the change itself
    // is put off to the timer.
    auto* self = const_cast<DatasetTableModel*>(this);
    const int generation = generation_;
    // The row count must not change while a view is reading cells, so the fetch waits until
    // control is back in the event loop.
    QTimer::singleShot(0, self, [self, generation] {
        if (generation != self->generation_ || !self->dataset_ || !self->dataset_->can_fetch_more()) return;
        try {
            self->dataset_->fetch_next_rows();
        } catch (const db::DbException& e) {
            self->fail(e.message());
        }
        // Runs after a failed fetch as well, because some rows may have arrived.
        self->sync_rows();
    });
}

// Returns false so that callers can record the error and refuse in one statement. The text is kept
// even when messages are switched off.
bool DatasetTableModel::fail(const QString& text) {
    error_ = text;
    if (show_errors_ && !text.isEmpty()) show_error(text);
    return false;
}

// The announced count and not the dataset's own: Qt expects rowCount to change only between the
// begin and end calls.
int DatasetTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : known_rows_; }

// ---- columns ---------------------------------------------------------------------

bool DatasetTableModel::set_columns(std::vector<TableColumn> columns) {
    error_.clear();
    // The names can be checked only once the dataset has fields. Before that the list is accepted,
    // and a name not found later gives a column with empty cells.
    if (dataset_ && dataset_->field_count() > 0)
        for (const TableColumn& c : columns)
            if (c.kind != TableColumn::Kind::RecordNumber && dataset_->field_index(c.field) < 0)
                return fail(QStringLiteral("Polja %1 ni med podatki tabele.").arg(c.field));
    beginResetModel();
    columns_ = std::move(columns);
    // These captions belong to columns by position and would land on the wrong ones under a new
    // list.
    captions_.clear();
    resolved_fields_ = -1;
    endResetModel();
    return true;
}

void DatasetTableModel::set_column_hidden(int list_index, bool hidden) {
    if (list_index < 0 || list_index >= static_cast<int>(columns_.size())) return;
    if (columns_[static_cast<std::size_t>(list_index)].hidden == hidden) return;
    // Hiding a column shifts the numbers of those after it, so the views are reset.
    beginResetModel();
    columns_[static_cast<std::size_t>(list_index)].hidden = hidden;
    resolved_fields_ = -1;
    endResetModel();
}

void DatasetTableModel::set_caption(int column, const QString& caption) {
    if (column < 0 || column >= columnCount()) return;
    // With a list the caption is stored in its entry and moves with it; otherwise it is kept by
    // column number.
    if (const Shown* sh = shown(column); sh && sh->list_index >= 0) {
        columns_[static_cast<std::size_t>(sh->list_index)].caption = caption;
    } else {
        if (static_cast<int>(captions_.size()) <= column) captions_.resize(static_cast<std::size_t>(column) + 1);
        captions_[static_cast<std::size_t>(column)] = caption;
    }
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void DatasetTableModel::set_row_style_hook(RowStyleHook hook) {
    row_style_ = std::move(hook);
    // The style may change each visible row, so the views are told to redraw the whole table.
    if (known_rows_ > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(known_rows_ - 1, columnCount() - 1));
}

void DatasetTableModel::resolve_columns() const {
    const int fields = dataset_ ? dataset_->field_count() : 0;
    // The field count serves as the key of the cache: it is resolved again when the count changes,
    // and the -1 set elsewhere forces it.
    if (resolved_fields_ == fields) return;
    resolved_fields_ = fields;
    shown_.clear();
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
        const TableColumn& c = columns_[static_cast<std::size_t>(i)];
        if (c.hidden) continue;
        // Field -1 marks a record number or a name the dataset does not have; the kind of the
        // column tells them apart.
        const int field = c.kind == TableColumn::Kind::RecordNumber || !dataset_ ? -1 : dataset_->field_index(c.field);
        shown_.push_back({i, field});
    }
}

// Without a list the model's columns are the fields; the entry is rebuilt per call.
const DatasetTableModel::Shown* DatasetTableModel::shown(int column) const {
    if (columns_.empty()) {
        // The next call on this thread overwrites this entry, so a pointer to it must not be kept
        // across a lookup of another column.
        static thread_local Shown plain;
        if (!dataset_ || column < 0 || column >= dataset_->field_count()) return nullptr;
        plain = {-1, column};
        return &plain;
    }
    resolve_columns();
    if (column < 0 || column >= static_cast<int>(shown_.size())) return nullptr;
    return &shown_[static_cast<std::size_t>(column)];
}

int DatasetTableModel::field_of_column(int column) const {
    const Shown* sh = shown(column);
    return sh ? sh->field : -1;
}

TableColumn::Kind DatasetTableModel::column_kind(int column) const {
    const Shown* sh = shown(column);
    if (!sh || sh->list_index < 0) return TableColumn::Kind::Value;
    return columns_[static_cast<std::size_t>(sh->list_index)].kind;
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    if (columns_.empty()) return dataset_ ? dataset_->field_count() : 0;
    resolve_columns();
    return static_cast<int>(shown_.size());
}

namespace {

// " da " counts as true; "N", "F" and the empty text count as false.
bool is_true_text(const QString& text) {
    const QString t = text.trimmed().toUpper();
    return t == u"T" || t == u"1" || t == u"D" || t == u"DA" || t == u"Y" || t == u"TRUE";
}

}  // namespace

// The value written for a tick: the column's own if it has one, otherwise 1 or 0 for numbers, "T"
// or "F" for text and a plain bool for the rest.
QVariant DatasetTableModel::check_value(const TableColumn& column, int field, bool checked) const {
    const QVariant& given = checked ? column.checked_value : column.unchecked_value;
    if (given.isValid()) return given;
    const db::FieldType type = dataset_->field_def(field).type;
    if (db::is_integer_type(type) || db::is_float_type(type)) return checked ? 1 : 0;
    if (db::is_text_type(type)) return checked ? QStringLiteral("T") : QStringLiteral("F");
    return checked;
}

bool DatasetTableModel::is_checked(const TableColumn& column, int field, const QVariant& v) const {
    if (v.isNull() || !v.isValid()) return false;
    // A given checked value is compared in the field's own type. Text is trimmed on both sides, so
    // a padded "A  " still matches "A"; a value equal to neither setting shows as unchecked.
    if (column.checked_value.isValid()) {
        const db::FieldType type = dataset_->field_def(field).type;
        if (db::is_text_type(type)) return v.toString().trimmed() == column.checked_value.toString().trimmed();
        if (db::is_integer_type(type) || db::is_float_type(type)) return v.toDouble() == column.checked_value.toDouble();
        return v.toBool() == column.checked_value.toBool();
    }
    if (v.typeId() == QMetaType::QString) return is_true_text(v.toString());
    return v.toDouble() != 0 || (v.typeId() == QMetaType::Bool && v.toBool());
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    // Tested against the dataset's present count, because it may have lost rows that the views
    // have not yet been told about.
    if (!dataset_ || !index.isValid() || index.row() >= rows_of(dataset_)) return {};
    count_after_showing();
    const Shown* sh = shown(index.column());
    if (!sh) return {};
    // Style roles are answered before the row is looked up, so drawing a background does not fetch
    // a window by itself.
    if (row_style_ && (role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::FontRole)) {
        const RowStyle style = row_style_(*dataset_, index.row());
        if (role == Qt::BackgroundRole) return style.background.isValid() ? QVariant(style.background) : QVariant();
        if (role == Qt::ForegroundRole) return style.text.isValid() ? QVariant(style.text) : QVariant();
        if (!style.bold) return {};
        QFont font;
        font.setBold(true);
        return font;
    }
    const TableColumn* column = sh->list_index >= 0 ? &columns_[static_cast<std::size_t>(sh->list_index)] : nullptr;
    if (column && column->kind == TableColumn::Kind::RecordNumber) {
        // The number comes from the position alone and needs no values.
        if (role == Qt::DisplayRole) return index.row() + 1;
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (sh->field < 0) return {};
    const db::Row* held = row_at(dataset_, index.row());
    // A window that failed to come leaves the cell empty, and a later repaint asks for it again.
    if (!held) return {};
    const db::Row& row = *held;
    if (sh->field >= static_cast<int>(row.size())) return {};
    const QVariant& v = row[static_cast<std::size_t>(sh->field)];
    const db::FieldDef& def = dataset_->field_def(sh->field);
    if (column && column->kind == TableColumn::Kind::Check) {
        if (role == Qt::CheckStateRole) return is_checked(*column, sh->field, v) ? Qt::Checked : Qt::Unchecked;
        // No display text is given for a check column, so the box stands alone; editors and other
        // readers still get the stored value.
        if (role == Qt::EditRole) return v;
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        // With two decimals 2.5 is shown as "2,50". A null goes on to field_display_text.
        if (column && column->decimals >= 0 && db::is_float_type(def.type) && v.isValid() && !v.isNull())
            return QLocale(QLocale::Slovenian).toString(v.toDouble(), 'f', column->decimals);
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
    if (orientation != Qt::Horizontal) return section + 1;
    const Shown* sh = shown(section);
    if (!sh) return {};
    if (sh->list_index >= 0) {
        const TableColumn& c = columns_[static_cast<std::size_t>(sh->list_index)];
        // The caption is chosen in order: the column's own, "Št." for record numbers, then the
        // field's name, taken from the list when the dataset does not know the field.
        if (!c.caption.isEmpty()) return c.caption;
        if (c.kind == TableColumn::Kind::RecordNumber) return QStringLiteral("Št.");
        return sh->field >= 0 ? dataset_->field_def(sh->field).name : c.field;
    }
    if (section < static_cast<int>(captions_.size()) && !captions_[static_cast<std::size_t>(section)].isEmpty())
        return captions_[static_cast<std::size_t>(section)];
    return dataset_->field_def(sh->field).name;
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid()) return f;
    const Shown* sh = shown(index.column());
    if (!sh || sh->field < 0) return f;  // record numbers, missing fields
    const TableColumn::Kind kind = column_kind(index.column());
    if (kind == TableColumn::Kind::Check) {
        // Check columns are not made editable: the view toggles the box and opens no editor.
        if (!read_only_) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    if (!read_only_) f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetTableModel::move_cursor(int row) {
    if (!dataset_) return false;
    // Unsaved changes are posted before the cursor leaves their row; if the post is refused, the
    // cursor stays.
    if (dataset_->state() != db::EditState::Browse && dataset_->position() != row && !post()) return false;
    // Tested after the post, because posting may itself have moved the cursor to the wanted row.
    if (dataset_->position() == row) return true;
    // While the flag is set follow_cursor does nothing, so the dataset's callbacks during the move
    // do not change the selection.
    syncing_cursor_ = true;
    const bool ok = dataset_->move_to(row);
    syncing_cursor_ = false;
    sync_rows();
    return ok;
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    error_.clear();
    if (!dataset_ || !index.isValid()) return false;
    const Shown* sh = shown(index.column());
    if (!sh || sh->field < 0) return false;
    const int field = sh->field;
    const TableColumn::Kind kind = column_kind(index.column());
    if (kind == TableColumn::Kind::Check) {
        if (role != Qt::CheckStateRole) return false;
        if (read_only_) return fail(QStringLiteral("Podatki so samo za branje."));
        const TableColumn& column = columns_[static_cast<std::size_t>(sh->list_index)];
        // A partly checked state counts as unchecked.
        const bool checked = value.toInt() == Qt::Checked;
        return write_cell(index.row(), field, check_value(column, field, checked));
    }
    if (role != Qt::EditRole || read_only_) return false;
    // The header text goes along so that a refusal can name the column as the user sees it.
    return write_cell(index.row(), field, value, headerData(index.column(), Qt::Horizontal).toString());
}

namespace {

// The dataset's refusal names the field as the table does ("polje NAZIV"): the user
// knows it by the column's caption.
QString with_caption(QString error, const QString& field, const QString& caption) {
    if (caption.trimmed().isEmpty() || caption == field) return error;
    // For the caption "Ime" the text "polje NAZIV " becomes "polje "Ime" ". The space after the
    // name keeps a longer name such as NAZIV2 from matching, and a message worded otherwise stays
    // as it is.
    error.replace(QStringLiteral("polje ") + field + u' ',
                  QStringLiteral("polje \"") + caption + QStringLiteral("\" "));
    return error;
}

}  // namespace

bool DatasetTableModel::write_cell(int row_index, int field, const QVariant& value, const QString& caption) {
    // The dataset edits the row under its cursor, so the cursor has to get there first; a refusal
    // ends the write.
    if (!move_cursor(row_index)) return false;
    const db::Row* row = dataset_->current_row();
    const QVariant old = row ? (*row)[static_cast<std::size_t>(field)] : QVariant();
    // Closing an editor without a change must not put the row into edit state. Validity is
    // compared too, which keeps an absent value apart from an empty one.
    if (dataset_->state() == db::EditState::Browse && old == value && old.isValid() == value.isValid()) return true;
    if (!dataset_->edit()) return fail(dataset_->last_error());
    if (!dataset_->set_value(field, value))
        return fail(with_caption(dataset_->last_error(), dataset_->field_def(field).name, caption));
    // The whole row is announced, because its style or another column may depend on the field.
    emit dataChanged(this->index(row_index, 0), this->index(row_index, columnCount() - 1));
    if (auto_post_) return post();
    return true;
}

bool DatasetTableModel::post() {
    error_.clear();
    if (!dataset_ || dataset_->state() == db::EditState::Browse) return true;
    if (!dataset_->post()) {
        // Stops submit() from offering the same row again and repeating the message. A changed
        // field or the return to Browse clears it.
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
    // When the call comes from the selection's own signal, on_current_row does the posting;
    // answering true here avoids a second attempt.
    if (selection_ && sender() == selection_) return true;
    if (refused_) return false;
    return post();
}

void DatasetTableModel::revert() { cancel(); }

bool DatasetTableModel::canFetchMore(const QModelIndex& parent) const {
    if (parent.isValid() || !dataset_) return false;
    // True also when the dataset already holds rows that the views have not been told about.
    return known_rows_ < rows_of(dataset_) || dataset_->can_fetch_more();
}

void DatasetTableModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !dataset_) return;
    // Rows already at hand are announced first; new ones are fetched when there are none left to
    // announce.
    if (known_rows_ >= rows_of(dataset_)) {
        try {
            dataset_->fetch_next_rows();
        } catch (const db::DbException& e) {
            fail(e.message());
        }
    }
    sync_rows();
}

// Brings the announced count in line with the dataset's, changing it at the end of the table.
// Callers that know the exact place of a row announce it themselves beforehand.
void DatasetTableModel::sync_rows() {
    if (!dataset_) return;
    const int now = rows_of(dataset_);
    if (now > known_rows_) {
        beginInsertRows({}, known_rows_, now - 1);
        known_rows_ = now;
        endInsertRows();
    } else if (now < known_rows_) {
        beginRemoveRows({}, now, known_rows_ - 1);
        known_rows_ = now;
        endRemoveRows();
        // The missing rows may have been anywhere. Going from 10 to 7 removes rows 7 to 9 for the
        // views and then redraws rows 0 to 6 with their new contents.
        if (now > 0) emit dataChanged(index(0, 0), index(now - 1, columnCount() - 1));
    }
}

void DatasetTableModel::follow_selection(QItemSelectionModel* selection) {
    // Drops the earlier connections, so a selection set twice does not report each change twice.
    if (selection_) disconnect(selection_, nullptr, this, nullptr);
    selection_ = selection;
    if (!selection_) return;
    connect(selection_, &QItemSelectionModel::currentRowChanged, this, &DatasetTableModel::on_current_row);
    follow_cursor();
}

void DatasetTableModel::on_current_row(const QModelIndex& current, const QModelIndex& previous) {
    if (syncing_cursor_ || !current.isValid() || !dataset_) return;
    // The view may show the rows through models of its own (grouped, sorted): its row
    // is followed down to this model's.
    const int row = bottom_row_of(current, this);
    // A negative number means that the view's row stands for no row of this model.
    if (row < 0) return;
    if (move_cursor(row)) return;
    // A refused post keeps the user on the edited row.
    if (previous.isValid() && selection_) {
        // Going back changes the current row again; without the flag this method would be entered
        // anew and try the refused post once more.
        syncing_cursor_ = true;
        selection_->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        syncing_cursor_ = false;
    }
}

void DatasetTableModel::follow_cursor() {
    if (!selection_ || !dataset_ || syncing_cursor_) return;
    const int pos = dataset_->position();
    // A cursor on a row not yet announced has no index to select.
    if (pos < 0 || pos >= known_rows_) return;
    const QModelIndex cur = selection_->currentIndex();
    // Nothing is set when the row is already right, which leaves the user's selection as it is.
    if (cur.isValid() && bottom_row_of(cur, this) == pos) return;
    // An index of the selection's own model: one of this model in a selection over a
    // model stacked on it is an index of another model there.
    const QModelIndex at = top_index_of(pos, cur.isValid() ? cur.column() : 0, this, selection_->model());
    if (!at.isValid()) return;
    syncing_cursor_ = true;
    selection_->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    syncing_cursor_ = false;
}

bool DatasetTableModel::before_delete(db::Dataset& ds) {
    // The position is kept now, because after the deletion the cursor stands on another row.
    deleting_row_ = ds.position();
    return true;
}

void DatasetTableModel::after_delete(db::Dataset& ds) {
    // With exactly one row fewer the deleted row is removed in its place: of 10 rows with row 3
    // deleted, row 3 goes and not row 9. For other counts sync_rows settles the difference.
    if (deleting_row_ >= 0 && deleting_row_ < known_rows_ && rows_of(&ds) == known_rows_ - 1) {
        beginRemoveRows({}, deleting_row_, deleting_row_);
        --known_rows_;
        endRemoveRows();
    }
    deleting_row_ = -1;
    sync_rows();
    follow_cursor();
}

void DatasetTableModel::after_post(db::Dataset&) {
    // Cleared so that a later return to Browse is not taken for a cancelled insert.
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
    // Back in Browse nothing is left to post, so submit() may work again.
    if (ds.state() == db::EditState::Browse) refused_ = false;
    const int now = rows_of(&ds);
    if (ds.state() == db::EditState::Insert && inserted_row_ < 0) {
        const int pos = ds.position();
        // One row more, not at the end, is announced where it was inserted: with 5 known rows and
        // the cursor on row 2 of 6, row 2 is new. Otherwise the rows are added at the end.
        if (pos >= 0 && pos < now - 1 && now == known_rows_ + 1) {
            beginInsertRows({}, pos, pos);
            known_rows_ = now;
            endInsertRows();
        } else {
            sync_rows();
        }
        // Remembered even when sync_rows did the announcing, so that a cancel can remove the row
        // from this place.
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
    // The state belongs to one row, so that row alone is redrawn.
    if (pos >= 0 && pos < known_rows_) emit dataChanged(index(pos, 0), index(pos, columnCount() - 1));
    follow_cursor();
}

void DatasetTableModel::field_changed(db::Dataset& ds, int field) {
    // The row differs from the one refused, so it may be offered for posting again.
    refused_ = false;
    const int pos = ds.position();
    if (pos < 0 || pos >= known_rows_) return;
    if (columns_.empty()) {
        // Without a list, column and field numbers are the same.
        emit dataChanged(index(pos, field), index(pos, field));
        return;
    }
    // The field may be shown twice, or not at all; the row style may depend on it.
    if (columnCount() > 0) emit dataChanged(index(pos, 0), index(pos, columnCount() - 1));
}

void DatasetTableModel::dataset_destroyed(db::Dataset&) {
    beginResetModel();
    // The dataset is going away by itself, so it is forgotten without remove_observer; the
    // destructor then finds null and skips that call too.
    dataset_ = nullptr;
    known_rows_ = 0;
    resolved_fields_ = -1;
    endResetModel();
}

}  // namespace zeter
