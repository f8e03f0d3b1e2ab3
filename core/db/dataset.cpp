#include "core/db/dataset.h"

#include "core/text/number_text.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace zeter::db {

bool is_text_type(FieldType t) {
    return t == FieldType::Char || t == FieldType::VarChar || t == FieldType::TextBlob;
}

bool is_integer_type(FieldType t) {
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::BigInt;
}

bool is_float_type(FieldType t) {
    return t == FieldType::Float || t == FieldType::Double || t == FieldType::Numeric;
}

// ---- Field ------------------------------------------------------------------------

const FieldDef& Field::def() const {
    static const FieldDef none;
    return index_ >= 0 ? ds_->field_def(index_) : none;
}

QVariant Field::value() const { return index_ >= 0 ? ds_->value(index_) : QVariant(); }

bool Field::is_null() const { return !value().isValid(); }

QString Field::as_string() const {
    const QVariant v = value();
    if (!v.isValid()) return {};
    switch (def().type) {
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Numeric:
        return plain_float_text(v.toDouble());
    case FieldType::Date:
        return v.toDate().toString("dd.MM.yyyy");
    case FieldType::Time:
        return v.toTime().toString("H:mm:ss");
    case FieldType::Timestamp: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0)) return dt.date().toString("dd.MM.yyyy");
        return dt.toString("dd.MM.yyyy H:mm:ss");
    }
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Blob:
        return QString::fromLatin1(v.toByteArray());
    default:
        return v.toString();
    }
}

qint64 Field::as_integer() const {
    const QVariant v = value();
    if (!v.isValid()) return 0;
    if (is_float_type(def().type)) return static_cast<qint64>(std::llround(v.toDouble()));
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok) return n;
    const double d = v.toString().trimmed().replace(',', '.').toDouble(&ok);
    return ok ? static_cast<qint64>(std::llround(d)) : 0;
}

double Field::as_double() const {
    const QVariant v = value();
    if (!v.isValid()) return 0.0;
    if (def().type == FieldType::Date || def().type == FieldType::Timestamp) {
        // Days since 30.12.1899 with the day's fraction, as stored date-times count.
        const QDateTime dt = as_date_time();
        const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
        return static_cast<double>(base.msecsTo(dt)) / 86400000.0;
    }
    bool ok = false;
    double d = v.toDouble(&ok);
    if (ok) return d;
    d = v.toString().trimmed().replace(',', '.').toDouble(&ok);
    return ok ? d : 0.0;
}

bool Field::as_boolean() const {
    const QVariant v = value();
    if (!v.isValid()) return false;
    if (is_text_type(def().type)) {
        const QString s = v.toString().trimmed().toUpper();
        return s == "1" || s == "T" || s == "TRUE" || s == "D" || s == "Y";
    }
    return v.toBool();
}

QDateTime Field::as_date_time() const {
    const QVariant v = value();
    if (!v.isValid()) return {};
    switch (def().type) {
    case FieldType::Date:
        return QDateTime(v.toDate(), QTime(0, 0));
    case FieldType::Time:
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    default:
        return v.toDateTime();
    }
}

QByteArray Field::as_bytes() const {
    const QVariant v = value();
    if (!v.isValid()) return {};
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return v.toString().toUtf8();
}

// ---- Dataset ----------------------------------------------------------------------

DatasetObserver::~DatasetObserver() = default;

Dataset::Dataset() = default;
Dataset::~Dataset() {
    for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_)) o->dataset_destroyed(*this);
}

namespace {
QString read_only_text() { return QStringLiteral("Podatkov tega nabora ni mogoče spreminjati."); }
}  // namespace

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

void Dataset::add_observer(DatasetObserver* o) {
    if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void Dataset::remove_observer(DatasetObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

// Observers may remove themselves while being told: each call works on a copy.
bool Dataset::notify_before_post() {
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

void Dataset::notify_scroll() {
    if (observers_.empty()) return;
    for (DatasetObserver* o : std::vector<DatasetObserver*>(observers_)) o->after_scroll(*this);
}

int Dataset::field_index(const QString& name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

bool Dataset::ensure_row(int row) {
    if (row < 0) return false;
    if (row >= base_ && row < base_ + static_cast<int>(rows_.size())) return true;
    return bring_row(row);
}

bool Dataset::bring_row(int row) {
    if (row < base_) return false;
    while (row >= base_ + static_cast<int>(rows_.size()))
        if (!fetch_more()) return false;
    return true;
}

void Dataset::release_rows_before(int row) {
    const int n = std::clamp(row - base_, 0, static_cast<int>(rows_.size()));
    if (n == 0) return;
    rows_.erase(rows_.begin(), rows_.begin() + n);
    base_ += n;
}

void Dataset::set_held_rows(int first, std::vector<Row> rows) {
    const int i = pos_ - base_;
    if (pos_ >= 0 && i >= 0 && i < static_cast<int>(rows_.size())) {
        kept_row_ = std::move(rows_[static_cast<std::size_t>(i)]);
        kept_pos_ = pos_;
    }
    rows_ = std::move(rows);
    base_ = std::max(first, 0);
}

void Dataset::drop_rows() {
    rows_.clear();
    base_ = 0;
    kept_row_.clear();
    kept_pos_ = -1;
}

bool Dataset::is_empty() { return base_ == 0 && !ensure_row(0); }

void Dataset::first() {
    pos_ = 0;
    bof_ = true;
    eof_ = !ensure_row(0);
    if (eof_) pos_ = -1;
    notify_scroll();
}

void Dataset::next() {
    if (eof_) return;
    if (ensure_row(pos_ + 1)) {
        ++pos_;
        bof_ = false;
        notify_scroll();
    } else {
        eof_ = true;
    }
}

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
    return base_ + static_cast<int>(rows_.size());
}

const Row* Dataset::current_row() const {
    const int i = pos_ - base_;
    if (pos_ >= 0 && i >= 0 && i < static_cast<int>(rows_.size())) return &rows_[static_cast<std::size_t>(i)];
    return pos_ >= 0 && pos_ == kept_pos_ ? &kept_row_ : nullptr;
}

QVariant Dataset::value(int col) const {
    const Row* r = current_row();
    if (!r || col < 0 || col >= static_cast<int>(r->size())) return {};
    return (*r)[static_cast<std::size_t>(col)];
}

void Dataset::set_fields(std::vector<FieldDef> fields) { fields_ = std::move(fields); }

void Dataset::set_active(bool on) { active_ = on; }

void Dataset::reset_cursor() {
    pos_ = -1;
    eof_ = true;
    bof_ = true;
}

void Dataset::set_position(int pos) {
    const bool moved = pos != pos_;
    pos_ = pos;
    eof_ = pos < 0;
    bof_ = pos <= 0;
    if (moved) notify_scroll();
}

}  // namespace zeter::db
