/*
 * Gives a dataset its cursor, its row storage, its observer calls and the typed readers of the
 * current row's values. Moves of the cursor first make sure the target row is held, which may
 * fetch through fetch_more and bring_row; subclasses override these to supply rows. Held rows lie
 * either packed in blocks or as Row vectors: a call that needs real rows unpacks the blocks, and
 * later rows are then appended as rows. base_ is the number of the first held row, so row numbers
 * stay the same when earlier rows are released.
 */
#include "core/db/dataset.h"

#include "core/text/number_text.h"
#include "core/text/scaled_decimal.h"
#include "core/text/wall_clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <bit>
#include <cmath>

namespace zeter::db {

// ---- Field ------------------------------------------------------------------------

const FieldDef& Field::def() const {
    // Static, so the returned reference outlives the call; a field without a column may have no
    // dataset to ask.
    static const FieldDef none;
    return index_ >= 0 ? ds_->field_def(index_) : none;
}

QVariant Field::value() const {
    const QVariant* v = cell();
    return v ? *v : QVariant();
}

// Also true when the column does not exist or there is no current row.
bool Field::is_null() const {
    const QVariant* v = cell();
    return !v || !v->isValid();
}

// The readers take the kinds a query reads straight from the held value, the rest
// through QVariant's conversions.
namespace {

// UnknownType: NULL or no value.
int type_of(const QVariant* v) { return v ? v->typeId() : QMetaType::UnknownType; }

}  // namespace

QString Field::read_string() const {
    const QVariant* p = cell();
    const int type = type_of(p);
    if (type == QMetaType::UnknownType) return {};
    const QVariant& v = *p;
    switch (held_type()) {
    case FieldType::Float:
    case FieldType::Double:
        return plain_float_text(v.toDouble());
    case FieldType::Numeric:
        // Taken before the double path, which could not carry all the digits of such an amount.
        if (const ScaledDecimal* x = scaled_decimal_of(v)) return plain_scaled_text(*x);
        // A scale of 0 is a memory dataset's NUMERIC without one.
        return plain_float_text(v.toDouble(), def().scale > 0 ? def().scale : -1);
    case FieldType::Date:
        return v.toDate().toString("dd.MM.yyyy");
    case FieldType::Time:
        return v.toTime().toString("H:mm:ss");
    case FieldType::Timestamp: {
        const QDateTime dt = v.toDateTime();
        // A timestamp at exactly midnight shows the date alone, "05.03.2024"; one second later it
        // reads "05.03.2024 0:00:01".
        if (dt.time() == QTime(0, 0)) return dt.date().toString("dd.MM.yyyy");
        return dt.toString("dd.MM.yyyy H:mm:ss");
    }
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Blob:
        // Latin-1 maps each byte to one character, so no byte sequence can fail to decode.
        return QString::fromLatin1(v.toByteArray());
    default:
        if (type == QMetaType::QString) return *static_cast<const QString*>(v.constData());
        return v.toString();
    }
}

qint64 Field::read_integer() const {
    const QVariant* p = cell();
    const int type = type_of(p);
    if (type == QMetaType::UnknownType) return 0;
    const QVariant& v = *p;
    if (const ScaledDecimal* x = scaled_decimal_of(v)) return units_at_scale(*x, 0).value_or(0);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (is_float_type(held_type())) return static_cast<qint64>(std::llround(v.toDouble()));
    if (type == QMetaType::Int) return *static_cast<const int*>(v.constData());
    if (type == QMetaType::LongLong) return *static_cast<const qlonglong*>(v.constData());
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok) return n;
    // Text that is no whole number gets a second try as a decimal with comma or point: " 12,6 "
    // becomes 12.6 and reads as 13.
    const double d = v.toString().trimmed().replace(',', '.').toDouble(&ok);
    return ok ? static_cast<qint64>(std::llround(d)) : 0;
}

double Field::read_double() const {
    const QVariant* p = cell();
    const int type = type_of(p);
    if (type == QMetaType::UnknownType) return 0.0;
    const QVariant& v = *p;
    const FieldType t = held_type();
    if (t == FieldType::Date || t == FieldType::Timestamp) {
        // Days since 30.12.1899 with the day's fraction, as stored date-times count: of the
        // date and clock as stored, whatever the local time's offsets.
        const QDateTime dt = as_date_time();
        if (!dt.isValid()) return 0.0;
        // 01.01.1900 12:00 is 2 days and 43200000 ms after the base, which gives 2.5.
        const qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
        return static_cast<double>(days * 86400000 + dt.time().msecsSinceStartOfDay()) / 86400000.0;
    }
    if (type == QMetaType::Double) return *static_cast<const double*>(v.constData());
    if (const ScaledDecimal* x = scaled_decimal_of(v)) return x->to_double();
    bool ok = false;
    double d = v.toDouble(&ok);
    if (ok) return d;
    d = v.toString().trimmed().replace(',', '.').toDouble(&ok);
    return ok ? d : 0.0;
}

bool Field::as_boolean() const {
    const QVariant* p = cell();
    if (!p || !p->isValid()) return false;
    const QVariant& v = *p;
    // QVariant takes text other than empty, "0" and "false" as true, so "N" would count as true
    // without this branch.
    if (is_text_type(held_type())) {
        const QString s = v.toString().trimmed().toUpper();
        return s == "1" || s == "T" || s == "TRUE" || s == "D" || s == "Y";
    }
    return v.toBool();
}

QDateTime Field::as_date_time() const {
    const QVariant* p = cell();
    if (!p || !p->isValid()) return {};
    const QVariant& v = *p;
    switch (held_type()) {
    case FieldType::Date: return wall_clock(v.toDate());
    case FieldType::Time:
        // A time alone gets the day from which read_double counts its dates.
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    default:
        return v.toDateTime();
    }
}

QByteArray Field::as_bytes() const {
    const QVariant* p = cell();
    if (!p || !p->isValid()) return {};
    const QVariant& v = *p;
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return v.toString().toUtf8();
}

// ---- Dataset ----------------------------------------------------------------------

DatasetObserver::~DatasetObserver() = default;

Dataset::Dataset() = default;
Dataset::~Dataset() {
    // The derived part is already gone here, so a virtual call an observer makes on the dataset
    // reaches this class's version.
    for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_)) o->dataset_destroyed(*this);
}

namespace {
QString read_only_text() { return QStringLiteral("Podatkov tega nabora ni mogoče spreminjati."); }
}  // namespace

// The editing calls refuse by default; a dataset that can be written overrides them.
bool Dataset::edit() { return set_error(read_only_text()); }
bool Dataset::append() { return set_error(read_only_text()); }
bool Dataset::insert() { return set_error(read_only_text()); }
bool Dataset::post() { return set_error(read_only_text()); }
bool Dataset::delete_record() { return set_error(read_only_text()); }
bool Dataset::write_value(int, const QVariant&) { return set_error(read_only_text()); }

bool Dataset::set_value(const QString& field, const QVariant& value) {
    const int col = field_index(field);
    if (col < 0) return set_error(QStringLiteral("Polje %1 ne obstaja").arg(field));
    return write_value(col, value);
}

// Null and repeated adds are ignored, so an observer is told once per event. The pointers are not
// owned: an observer must remove itself before it dies.
void Dataset::add_observer(DatasetObserver* o) {
    if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void Dataset::remove_observer(DatasetObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

// Observers may remove themselves while being told: each call works on a copy.
bool Dataset::notify_before_post() {
    // The first refusal ends the round: later observers are not asked, and earlier ones have
    // already agreed.
    for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_))
        if (!o->before_post(*this)) return set_error(QStringLiteral("Shranjevanje zapisa je bilo zavrnjeno."));
    return true;
}

bool Dataset::notify_before_delete() {
    for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_))
        if (!o->before_delete(*this)) return set_error(QStringLiteral("Brisanje zapisa je bilo zavrnjeno."));
    return true;
}

void Dataset::notify_after_post() {
    for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_)) o->after_post(*this);
}

void Dataset::notify_after_delete() {
    for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_)) o->after_delete(*this);
}

void Dataset::notify_state() {
    for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_)) o->state_changed(*this);
}

void Dataset::notify_field(int col) {
    for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_)) o->field_changed(*this, col);
}

void Dataset::notify_scroll_observers() {
    for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_)) o->after_scroll(*this);
}

// Of columns with the same name the first one is found.
int Dataset::field_index(const QString& name) const {
    // Case folds one UTF-16 unit into one: names of another length never match.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.size() == name.size() && fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Rows before base_ have been released, and fetching forward cannot bring them back. The held
// range is computed anew each round, since one fetch may bring fewer rows than needed.
bool Dataset::bring_row(int row) {
    if (row < base_) return false;
    while (row >= base_ + held_size())
        if (!fetch_more()) return false;
    return true;
}

// The slower path of append_block_row: finds or makes a block with room for one more row. Null
// tells the caller to append to mutable_rows() instead.
std::vector<QVariant>* Dataset::new_block_row(int width) {
    if (width <= 0 || !rows_.empty()) return nullptr;
    if (block_count_ == 0) {
        // A first row whose reader threw leaves a block behind with no row counted; it goes before
        // the width is set anew.
        clear_blocks();
        block_width_ = width;
        // Blocks of about 64 KiB, a power of two rows each.
        block_shift_ = std::bit_width(static_cast<unsigned>(std::max(1, 2048 / width))) - 1;
    } else if (width != block_width_) {
        unpack_block();
        return nullptr;
    }
    // With 10 columns, 2048 / 10 is 204, the shift becomes 7, and a full block holds 128 rows or
    // 1280 values. A power of two lets a row number split into block and place by shift and mask.
    const std::size_t full = static_cast<std::size_t>(width) << block_shift_;
    if (blocks_.empty() || blocks_.back().size() >= full) {
        blocks_.emplace_back();
        // Only the first block grows by steps: a short result takes little room.
        if (blocks_.size() > 1) blocks_.back().reserve(full);
    }
    std::vector<QVariant>& values = blocks_.back();
    // The first block of 10 columns grows 80, 160, 320 and so on up to 1280 values. The request is
    // capped at a full block because block_for_row takes spare capacity in the last block as room
    // for another row.
    if (values.size() + static_cast<std::size_t>(width) > values.capacity())
        values.reserve(std::min(full, std::max(values.capacity() * 2, static_cast<std::size_t>(width) * 8)));
    return &values;
}

bool Dataset::block_layout_holds() const {
    if (block_count_ == 0) return block_skip_ == 0;
    if (block_count_ < 0 || !rows_.empty() || block_width_ <= 0 || block_shift_ < 0 || block_shift_ > 30) return false;
    const qint64 per_block = qint64(1) << block_shift_;
    if (block_skip_ < 0 || block_skip_ >= per_block) return false;
    // Every block before the last one is full; the last one holds the last row whole.
    const qint64 last = qint64(block_skip_) + block_count_ - 1;
    const auto last_block = static_cast<std::size_t>(last >> block_shift_);
    if (last_block >= blocks_.size()) return false;
    const auto full = static_cast<std::size_t>(per_block * block_width_);
    for (std::size_t b = 0; b < last_block; ++b)
        if (blocks_[b].size() != full) return false;
    // With skip 3, 130 rows and shift 7, the last row is 132: block 1, place 4, so that block
    // needs at least 5 rows of values.
    return blocks_[last_block].size() >= static_cast<std::size_t>(((last & (per_block - 1)) + 1) * block_width_);
}

// Const because readers call it; the storage members are mutable for that. Pointers that cell()
// gave into a block are not valid afterwards.
void Dataset::unpack_block() const {
    Q_ASSERT(block_layout_holds());
    const auto width = static_cast<std::ptrdiff_t>(block_width_);
    const int mask = (1 << block_shift_) - 1;
    rows_.reserve(rows_.size() + static_cast<std::size_t>(block_count_));
    for (int i = 0; i < block_count_; ++i) {
        const int r = i + block_skip_;
        auto& values = blocks_[static_cast<std::size_t>(r >> block_shift_)];
        const auto first = std::make_move_iterator(values.data() + (r & mask) * width);
        rows_.emplace_back(first, first + width);
        // A block is let go once its rows are rows: the values are not held twice over.
        if ((r & mask) == mask) std::vector<QVariant>().swap(values);
    }
    // Resets the count only after the loop, which runs up to it; left standing, it would make
    // held_size() count each row twice.
    clear_blocks();
}

void Dataset::clear_blocks() const {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<std::vector<QVariant>>().swap(blocks_);
    block_count_ = 0;
    block_skip_ = 0;
}

void Dataset::release_block_rows(int n) {
    Q_ASSERT(n > 0 && n <= block_count_ && block_layout_holds());
    const int first = block_skip_;
    block_skip_ += n;
    block_count_ -= n;
    // With no row left there may be no block left either, and front() below needs one.
    if (block_count_ == 0) {
        clear_blocks();
        return;
    }
    // Blocks wholly released go; the released rows of the first one let go their values.
    const int whole = block_skip_ >> block_shift_;
    // With shift 7, skip 100 and 200 rows released, the skip becomes 300: two whole blocks go, and
    // 44 rows of the next one remain to be skipped.
    blocks_.erase(blocks_.begin(), blocks_.begin() + whole);
    block_skip_ -= whole << block_shift_;
    auto& values = blocks_.front();
    const auto width = static_cast<std::ptrdiff_t>(block_width_);
    // The slots stay, so the places of the following rows do not shift; only what the values held
    // is freed. Without a whole block gone, rows before the old skip are already empty.
    std::fill(values.data() + (whole > 0 ? 0 : first) * width, values.data() + block_skip_ * width, QVariant());
    Q_ASSERT(block_layout_holds());
}

void Dataset::release_rows_before(int row) {
    // Releases held rows only: with base_ 100, 50 rows held and row 400 asked for, base_ ends at
    // 150.
    const int n = std::clamp(row - base_, 0, held_size());
    if (n == 0) return;
    if (block_count_ > 0)
        release_block_rows(n);
    else
        rows_.erase(rows_.begin(), rows_.begin() + n);
    base_ += n;
}

void Dataset::set_held_rows(int first, std::vector<Row> rows) {
    // Comes first because the current row can only be moved out once it is a Row of its own.
    unpack();
    const int i = pos_ - base_;
    // When the current row is not among the held ones, an earlier kept row stays, so it survives
    // several window changes.
    if (pos_ >= 0 && i >= 0 && i < static_cast<int>(rows_.size())) {
        kept_row_ = std::move(rows_[static_cast<std::size_t>(i)]);
        kept_pos_ = pos_;
    }
    rows_ = std::move(rows);
    base_ = std::max(first, 0);
}

// The cursor is left alone. The kept row goes too, or a new result could show an old row's values
// at the same position.
void Dataset::drop_rows() {
    rows_.clear();
    clear_blocks();
    base_ = 0;
    kept_row_.clear();
    kept_pos_ = -1;
}

// Released rows prove there were some, even though row 0 can no longer be had.
bool Dataset::is_empty() { return base_ == 0 && !ensure_row(0); }

void Dataset::first() {
    pos_ = 0;
    bof_ = true;
    // Without a row 0, eof() and bof() are both true and the position is -1; observers are told
    // all the same.
    eof_ = !ensure_row(0);
    if (eof_) pos_ = -1;
    notify_scroll();
}

// Stepping onto row 0 leaves bof() false and only a further call sets it, so a backward loop that
// ends on bof() still handles row 0.
void Dataset::prior() {
    if (pos_ <= 0 || !ensure_row(pos_ - 1)) {
        bof_ = true;
        return;
    }
    --pos_;
    eof_ = false;
    bof_ = false;
    notify_scroll();
}

void Dataset::last() {
    // Counting comes first, as it may have to fetch the rest of the result.
    const int n = record_count();
    if (n <= 0 || !ensure_row(n - 1)) {
        pos_ = -1;
        eof_ = bof_ = true;
        return;
    }
    pos_ = n - 1;
    eof_ = false;
    bof_ = false;
    notify_scroll();
}

bool Dataset::move_to(int row) {
    // A failed move leaves position and flags as they were.
    if (!ensure_row(row)) return false;
    pos_ = row;
    eof_ = false;
    bof_ = row == 0;
    notify_scroll();
    return true;
}

int Dataset::record_count() {
    while (fetch_more()) {
    }
    // Adding base_ counts the released rows as well.
    return base_ + held_size();
}

// Unpacks all held blocks to hand out one Row; value() reads a single column without that.
const Row* Dataset::current_row() const {
    unpack();
    return row_at_cursor();
}

const Row* Dataset::row_at_cursor() const {
    const int i = pos_ - base_;
    if (pos_ >= 0 && i >= 0 && i < static_cast<int>(rows_.size())) return &rows_[static_cast<std::size_t>(i)];
    // The test for a position of 0 or more is needed because kept_pos_ is -1 when nothing is kept,
    // which a cursor on no row would match.
    return pos_ >= 0 && pos_ == kept_pos_ ? &kept_row_ : nullptr;
}

// A row shorter than the column list yields no value, which the readers treat as NULL.
const QVariant* Dataset::cell_of_row(int col) const {
    const Row* r = row_at_cursor();
    if (!r || col < 0 || col >= static_cast<int>(r->size())) return nullptr;
    return &(*r)[static_cast<std::size_t>(col)];
}

QVariant Dataset::value(int col) const {
    const QVariant* v = cell(col);
    return v ? *v : QVariant();
}

void Dataset::set_fields(std::vector<FieldDef> fields) {
    fields_ = std::move(fields);
    // types_ must match fields_ entry for entry: held_type() indexes it by column without a check.
    types_.clear();
    for (const FieldDef& f : fields_) types_.push_back(f.type);
}

void Dataset::set_active(bool on) { active_ = on; }

// Tells no observer, unlike set_position().
void Dataset::reset_cursor() {
    pos_ = -1;
    eof_ = true;
    bof_ = true;
}

// Does not check that the row exists; the caller must know it does. The flags are set before
// observers are told, and they are told only when the position changes.
void Dataset::set_position(int pos) {
    const bool moved = pos != pos_;
    pos_ = pos;
    eof_ = pos < 0;
    bof_ = pos <= 0;
    if (moved) notify_scroll();
}

}  // namespace zeter::db
