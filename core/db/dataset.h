#pragma once
// A dataset: named, typed columns and a cursor over cached rows. Queries fill the
// rows from the server on demand; in-memory datasets own and edit them. Both edit
// through the one interface below, so forms and grids bind to "a dataset" without
// knowing its kind. Rows are numbered from the first row of the result; a source may
// hold only some of them (a forward-only query drops the rows it has passed, a windowed
// one holds a window of rows), and rows() are then the held rows from first_held_row().

#include <QString>
#include <QVariant>

#include <vector>

class QDate;
class QDateTime;

namespace zeter::db {

enum class FieldType {
    Unknown,
    Boolean,
    SmallInt,
    Integer,
    BigInt,
    Float,     // single precision
    Double,
    Numeric,   // scaled integer on the server; double here, or ScaledDecimal beyond a double's digits
    Char,      // fixed text
    VarChar,   // variable text
    Date,
    Time,
    Timestamp,
    TextBlob,  // memo
    Blob,      // bytes
};

inline bool is_text_type(FieldType t) {
    return t == FieldType::Char || t == FieldType::VarChar || t == FieldType::TextBlob;
}
inline bool is_integer_type(FieldType t) {
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::BigInt;
}
// Float, Double, Numeric
inline bool is_float_type(FieldType t) {
    return t == FieldType::Float || t == FieldType::Double || t == FieldType::Numeric;
}

struct FieldDef {
    QString name;          // as the server or the creator names it
    FieldType type = FieldType::Unknown;
    int size = 0;          // characters for text, bytes for blobs
    int scale = 0;         // decimals for Numeric
    bool required = false; // NOT NULL
    // A query's column the server declares NOT NULL (required stays for memory datasets).
    bool not_null = false;
    // Where a query's column comes from (empty for expressions and memory datasets).
    QString origin_table;
    QString origin_column;
};

enum class EditState { Browse, Edit, Insert };

using Row = std::vector<QVariant>;  // an invalid QVariant is NULL

class Dataset;

// Told of a dataset's changes. A false answer of a before_ call stops the post or the
// delete; the dataset's last_error() then says so.
class DatasetObserver {
public:
    virtual ~DatasetObserver();
    virtual bool before_post(Dataset&) { return true; }
    virtual void after_post(Dataset&) {}
    virtual bool before_delete(Dataset&) { return true; }
    virtual void after_delete(Dataset&) {}
    virtual void after_scroll(Dataset&) {}
    virtual void state_changed(Dataset&) {}
    virtual void field_changed(Dataset&, int /*field*/) {}
    // The dataset is being destroyed; the observer must forget it.
    virtual void dataset_destroyed(Dataset&) {}
};

// A view of one column of the current row; valid while its dataset lives.
class Field {
public:
    Field(const Dataset* ds, int index) : ds_(ds), index_(index) {}

    bool exists() const { return index_ >= 0; }
    int index() const { return index_; }
    const FieldDef& def() const;
    QString name() const { return def().name; }
    FieldType type() const { return def().type; }

    bool is_null() const;
    QVariant value() const;       // invalid when NULL
    QString as_string() const;    // program formats: 1234,5 / 05.03.2024 / 05.03.2024 13:04:05
    qint64 as_integer() const;    // 0 for NULL or unreadable
    double as_double() const;
    bool as_boolean() const;
    QDateTime as_date_time() const;
    QByteArray as_bytes() const;

private:
    const QVariant* cell() const;  // the held value; none without a row or column
    FieldType held_type() const;  // of a field with a cell
    // The readers' whole work; the inline readers above take the usual cases first.
    QString read_string() const;
    qint64 read_integer() const;
    double read_double() const;

    const Dataset* ds_;
    int index_;
};

class Dataset {
public:
    Dataset();
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    bool active() const { return active_; }

    int field_count() const { return static_cast<int>(fields_.size()); }
    const FieldDef& field_def(int i) const { return fields_[static_cast<std::size_t>(i)]; }
    const std::vector<FieldDef>& field_defs() const { return fields_; }
    int field_index(const QString& name) const;  // case-insensitive; -1 when absent
    Field field(const QString& name) const { return Field(this, field_index(name)); }
    Field field(int i) const { return Field(this, i); }
    Field operator[](const QString& name) const { return field(name); }

    // Cursor. Rows are numbered from 0; eof() after next() past the last row.
    bool is_empty();
    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool move_to(int row);  // false when there is no such row
    int position() const { return pos_; }
    int rec_no() const { return pos_ + 1; }

    // Number of rows; fetches the rest of a query's result (a windowed query counts them).
    virtual int record_count();
    // Rows fetched so far, up to the last one held (no fetching).
    int fetched_count() const { return base_ + held_size(); }
    // The rows held in memory: rows()[i] is row first_held_row() + i.
    int held_count() const { return held_size(); }
    int first_held_row() const { return base_; }
    // Whether the source may still hold rows not fetched yet (queries opened in rowsets).
    virtual bool can_fetch_more() const { return false; }
    // Whether the source holds a window of its rows and fetches the one a row lies in on
    // demand (record_count() then counts without fetching).
    virtual bool windowed() const { return false; }
    // Rows known without fetching or counting: the fetched ones, or a windowed source's
    // count (while can_fetch_more(), before it has counted: the rows it has seen).
    virtual int known_row_count() const { return fetched_count(); }
    // Makes the row a held one without moving the cursor; false when there is no such row
    // or it can no longer be had (a forward-only query's passed rows).
    bool hold_row(int row) { return ensure_row(row); }
    // Fetches the next rowset; false when nothing came. Queries throw DbException.
    bool fetch_next_rows() { return fetch_more(); }

    QVariant value(int col) const;  // of the current row; invalid = NULL or no row
    const Row* current_row() const;
    const std::vector<Row>& rows() const {
        unpack();
        return rows_;
    }

    // Editing at the cursor. Failing operations return false and leave last_error();
    // a dataset that cannot be written refuses every one of them.
    virtual EditState state() const { return EditState::Browse; }
    virtual bool edit();
    virtual bool append();  // a new row after the last
    virtual bool insert();  // a new row before the current one
    virtual bool post();
    virtual void cancel() {}
    virtual bool delete_record();
    // Values of the row being edited.
    bool set_value(int col, const QVariant& value) { return write_value(col, value); }
    bool set_value(const QString& field, const QVariant& value);
    const QString& last_error() const { return error_; }

    void add_observer(DatasetObserver* o);
    void remove_observer(DatasetObserver* o);

protected:
    virtual bool write_value(int col, const QVariant& value);
    bool set_error(const QString& text) {
        error_ = text;
        return false;
    }
    void clear_error() { error_.clear(); }
    // False when an observer refused.
    bool notify_before_post();
    bool notify_before_delete();
    void notify_after_post();
    void notify_after_delete();
    void notify_state();
    void notify_field(int col);
    void notify_scroll() {
        if (!observers_.empty()) notify_scroll_observers();
    }

    // Appends more rows to rows_; returns false when the source is exhausted.
    virtual bool fetch_more() { return false; }
    // Makes the row one of the held rows; false when there is no such row or it can no
    // longer be had. The default fetches forward up to it.
    virtual bool bring_row(int row);
    // Drops the held rows before the row (the first held row becomes that one).
    void release_rows_before(int row);
    // The held rows become `rows`, the first of them row number `first`; the current
    // row stays readable while they do not hold it.
    void set_held_rows(int first, std::vector<Row> rows);
    // No rows held, numbering from 0 again.
    void drop_rows();

    void set_fields(std::vector<FieldDef> fields);
    void set_active(bool on);
    std::vector<Row>& mutable_rows() {
        unpack();
        return rows_;
    }
    // Appends a fetched row of `width` values that `read` appends to the vector it is given,
    // column after column (nothing is kept when it throws). The values are held in blocks
    // of many rows, without a heap cell a row, until a call needs them as rows (rows(),
    // current_row(), mutable_rows(), set_held_rows()). False, nothing read, when the held
    // rows are rows already: append to mutable_rows() then.
    template <typename Read>
    bool append_block_row(int width, Read&& read) {
        std::vector<QVariant>* values = block_for_row(width);
        if (!values) return false;
        const std::size_t start = values->size();
        try {
            read(*values);
        } catch (...) {
            values->resize(start);
            throw;
        }
        // A reader that gave more or fewer values leaves a row of the width all the same.
        values->resize(start + static_cast<std::size_t>(width));
        ++block_count_;
        return true;
    }
    void reset_cursor();
    void set_position(int pos);

private:
    void notify_scroll_observers();
    friend class Field;
    bool ensure_row(int row) { return (row >= base_ && row < base_ + held_size()) || (row >= 0 && bring_row(row)); }
    const QVariant* cell(int col) const;  // of the current row; none without a row or column
    const QVariant* cell_of_row(int col) const;  // the same, not held in blocks
    const Row* row_at_cursor() const;
    int held_size() const { return static_cast<int>(rows_.size()) + block_count_; }
    void unpack() const {
        if (block_count_ > 0) unpack_block();
    }
    void unpack_block() const;
    std::vector<QVariant>* block_for_row(int width) {
        if (block_count_ > 0 && width == block_width_) {
            std::vector<QVariant>& values = blocks_.back();
            if (values.size() + static_cast<std::size_t>(width) <= values.capacity()) return &values;
        }
        return new_block_row(width);
    }
    std::vector<QVariant>* new_block_row(int width);
    void release_block_rows(int n);
    void clear_blocks() const;
    // The layout of the held rows below holds (Q_ASSERT: a broken one reads or frees the
    // wrong values without a sign).
    bool block_layout_holds() const;

    std::vector<FieldDef> fields_;
    std::vector<FieldType> types_;  // fields_' types, for the readers
    // The held rows: rows_, or while block_count_ > 0 (rows_ then empty) the values in
    // blocks_, block_width_ a row and 1 << block_shift_ rows a block, the first
    // block_skip_ rows of the first block released.
    mutable std::vector<Row> rows_;
    mutable std::vector<std::vector<QVariant>> blocks_;
    mutable int block_count_ = 0;
    mutable int block_skip_ = 0;
    int block_width_ = 0;
    int block_shift_ = 0;
    int base_ = 0;  // number of rows_[0]
    // The current row while a new window no longer holds it.
    Row kept_row_;
    int kept_pos_ = -1;
    int pos_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    bool active_ = false;
    QString error_;
    std::vector<DatasetObserver*> observers_;
};

// A field of no column may have no dataset either.
inline const QVariant* Field::cell() const { return index_ >= 0 ? ds_->cell(index_) : nullptr; }
inline FieldType Field::held_type() const { return ds_->types_[static_cast<std::size_t>(index_)]; }

namespace detail {
// The T that v holds, or none when it holds another kind.
template <typename T>
const T* held(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<T>() ? static_cast<const T*>(v.constData()) : nullptr;
}
}  // namespace detail

// The kinds a fetch holds for its column, read as the whole work would read them: a text
// of a text column, an int of a column other than an amount, a double of a column other
// than a date.
inline QString Field::as_string() const {
    if (const QVariant* v = cell(); v && is_text_type(held_type()))
        if (const QString* s = detail::held<QString>(*v)) return *s;
    return read_string();
}
inline qint64 Field::as_integer() const {
    if (const QVariant* v = cell(); v && !is_float_type(held_type()))
        if (const int* n = detail::held<int>(*v)) return *n;
    return read_integer();
}
inline double Field::as_double() const {
    if (const QVariant* v = cell(); v && held_type() != FieldType::Date && held_type() != FieldType::Timestamp)
        if (const double* d = detail::held<double>(*v)) return *d;
    return read_double();
}

inline void Dataset::next() {
    if (eof_) return;
    if (ensure_row(pos_ + 1)) {
        ++pos_;
        bof_ = false;
        notify_scroll();
    } else {
        eof_ = true;
    }
}

inline const QVariant* Dataset::cell(int col) const {
    // base_ is never negative: a row at or past it is one of the rows from 0.
    const int i = pos_ - base_;
    if (static_cast<unsigned>(i) >= static_cast<unsigned>(block_count_)) return cell_of_row(col);
    if (static_cast<unsigned>(col) >= static_cast<unsigned>(block_width_)) return nullptr;
    const int r = i + block_skip_;
    Q_ASSERT(rows_.empty() && static_cast<std::size_t>(r >> block_shift_) < blocks_.size());
    const auto& values = blocks_[static_cast<std::size_t>(r >> block_shift_)];
    const auto row = static_cast<std::size_t>(r & ((1 << block_shift_) - 1));
    const std::size_t at = row * static_cast<std::size_t>(block_width_) + static_cast<std::size_t>(col);
    Q_ASSERT(at < values.size());
    return values.data() + at;
}

}  // namespace zeter::db
