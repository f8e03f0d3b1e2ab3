/*
 * Turns column titles into field names and holds a sheet's rows in order, however many there are.
 * Appended rows gather in memory, and each time the limit is reached the whole batch is written to
 * a temporary file as tagged values and dropped from memory. A cursor gives the rows back in the
 * order they came: first those in the file, decoded value by value, then those still in memory.
 * Writer and reader share one record layout that has no row marks, so the field count alone tells
 * where a row ends.
 */
#include "printing/sheets/grid_sheets.h"

#include "core/files/temp_files.h"
#include "core/memdata/mem_dataset.h"

#include <QDataStream>

#include <cstring>

namespace zeter {

// Works on the trimmed, upper-case title: " Št. računa " gives "ST__RACUNA". Different titles can
// give one name, as "A+" and "A-" both give "A".
QString caption_to_field_name(const QString& title) {
    const QString upper = title.toUpper().trimmed();
    if (upper.isEmpty()) return QStringLiteral("X");
    QString out;
    out.reserve(upper.size());
    for (const QChar c : upper) {
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) out += c;
        else if (c == QChar(0x010C)) out += u'C';
        else if (c == QChar(0x0160)) out += u'S';
        else if (c == QChar(0x017D)) out += u'Z';
        else out += u'_';
    }
    // Only one trailing "_" goes, so "Cena (€)" becomes "CENA____" and then "CENA___". A title of
    // nothing but other characters may end up empty here or after the leading ones are removed;
    // both ways lead to "X".
    if (out.endsWith(u'_')) out.chop(1);
    if (out.isEmpty()) return QStringLiteral("X");
    int lead = 0;
    while (lead < out.size() && out.at(lead) == u'_') ++lead;
    out.remove(0, lead);
    return out.isEmpty() ? QStringLiteral("X") : out;
}

// longest_ is sized from fields_ and not from the parameter, which has been moved from by then;
// this relies on fields_ being declared before longest_. A limit below 1 is raised to 1, which
// spills after every row.
SheetRowStore::SheetRowStore(std::vector<db::FieldDef> fields, int rows_in_memory)
    : fields_(std::move(fields)), rows_in_memory_(std::max(1, rows_in_memory)), longest_(fields_.size(), 0) {
    for (const db::FieldDef& f : fields_) text_field_.push_back(db::is_text_type(f.type));
    alignments = QString(static_cast<int>(fields_.size()), u'L');
    display_widths.assign(fields_.size(), 0);
    hidden.assign(fields_.size(), false);
    for (const db::FieldDef& f : fields_) labels << f.name;
    memory_.reserve(static_cast<std::size_t>(std::min(rows_in_memory_, 1024)));
}

SheetRowStore::~SheetRowStore() {
    if (spill_.isOpen()) spill_.close();
    if (!spill_path_.isEmpty()) QFile::remove(spill_path_);
}

// The first match wins when two names differ only in case; -1 when there is none.
int SheetRowStore::field_index(const QString& name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

// With the default limit of 4096, appending 10000 rows spills at row 4096 and at row 8192 and
// leaves 1808 in memory. False means that the spill failed, with the reason in last_error().
bool SheetRowStore::append(db::Row row) {
    // Short rows are filled with invalid values and long ones cut. The cursor reads exactly
    // fields_.size() values a row, so a row of another length would shift all that follow it in
    // the file.
    row.resize(fields_.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (!text_field_[i] || !row[i].isValid()) continue;
        const QVariant& v = row[i];
        // A QString is measured in place; only a value of another type in a text field is
        // converted to count its characters.
        const qsizetype size = v.typeId() == QMetaType::QString ? static_cast<const QString*>(v.constData())->size()
                                                                : v.toString().size();
        longest_[i] = std::max(longest_[i], static_cast<int>(size));
    }
    memory_.push_back(std::move(row));
    ++count_;
    if (static_cast<int>(memory_.size()) >= rows_in_memory_) return spill();
    return true;
}

namespace {

// The spill file's value records: a tag byte, then the value. Integers, doubles, texts (one
// byte a letter when they are Latin-1) and dates are written as they are; any other value
// through QDataStream, with its length.
enum SpillTag : char { kInvalid, kInt, kLongLong, kDouble, kText, kNullText, kDate, kStreamed, kLatin1Text };

// Raw bytes in the machine's own byte order, with no padding; take() in Cursor::read_value must
// read back a type of the same size.
template <typename T>
void put(QByteArray& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Each form written here needs its counterpart in Cursor::read_value, with the same tag and the
// same widths.
void put_value(QByteArray& out, const QVariant& v) {
    if (!v.isValid()) {
        out += kInvalid;
        return;
    }
    switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {  // a null value of a type is streamed
    case QMetaType::Int:
        out += kInt;
        put<qint32>(out, *static_cast<const int*>(v.constData()));
        return;
    case QMetaType::LongLong:
        out += kLongLong;
        put<qint64>(out, *static_cast<const qlonglong*>(v.constData()));
        return;
    case QMetaType::Double:
        out += kDouble;
        put<double>(out, *static_cast<const double*>(v.constData()));
        return;
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(v.constData());
        // In Qt 6 a variant holding a null QString is not itself null, so it gets this far. Its
        // own tag keeps null apart from empty after reading.
        if (text.isNull()) {
            out += kNullText;
            return;
        }
        const auto* chars = reinterpret_cast<const char16_t*>(text.utf16());
        // The OR of all code units exceeds 0xFF as soon as one of them does, so one comparison
        // after the loop decides for the whole text. "abc" takes 1 + 4 + 3 = 8 bytes, while "Č"
        // (U+010C) sends its text to the two-byte form. An empty text goes there too, with size 0.
        char16_t any = 0;
        for (qsizetype i = 0; i < text.size(); ++i) any |= chars[i];
        if (!text.isEmpty() && any <= 0xFF) {
            // A text of Latin-1 letters goes one byte a letter.
            out += kLatin1Text;
            put<qint32>(out, static_cast<qint32>(text.size()));
            const qsizetype from = out.size();
            out.resize(from + text.size());
            char* bytes = out.data() + from;
            for (qsizetype i = 0; i < text.size(); ++i) bytes[i] = static_cast<char>(chars[i]);
            return;
        }
        out += kText;
        put<qint32>(out, static_cast<qint32>(text.size()));
        out.append(reinterpret_cast<const char*>(chars), text.size() * 2);
        return;
    }
    case QMetaType::QDate: {
        const QDate& date = *static_cast<const QDate*>(v.constData());
        // An invalid date has no day to write, so it leaves the switch and is streamed.
        if (!date.isValid()) break;
        out += kDate;
        put<qint64>(out, date.toJulianDay());
        return;
    }
    default: break;
    }
    QByteArray streamed;
    {
        QDataStream s(&streamed, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_0);
        s << v;
    }
    // The length in front lets the cursor load the whole value before QDataStream decodes it.
    out += kStreamed;
    put<qint32>(out, static_cast<qint32>(streamed.size()));
    out += streamed;
}

}  // namespace

// Writes all rows in memory behind those already in the file and empties memory_. The file is made
// at the first spill, so a small sheet never touches the disk, and it stays open for the next
// batches.
bool SheetRowStore::spill() {
    if (spill_path_.isEmpty()) {
        spill_path_ = temp_file_name();
        if (spill_path_.isEmpty()) {
            error_ = QString::fromUtf8("Začasne datoteke tabele izpisa ni mogoče narediti.");
            return false;
        }
        spill_.setFileName(spill_path_);
        if (!spill_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error_ = QString::fromUtf8("Začasne datoteke tabele izpisa %1 ni mogoče odpreti.").arg(spill_path_);
            return false;
        }
    }
    // resize(0) keeps the allocated space for the next batch.
    spill_buffer_.resize(0);
    for (const db::Row& row : memory_)
        for (const QVariant& v : row) put_value(spill_buffer_, v);
    // The flush matters because a cursor reads through a QFile of its own and would not see bytes
    // still buffered in spill_.
    if (spill_.write(spill_buffer_) != spill_buffer_.size() || !spill_.flush()) {
        error_ = QString::fromUtf8("Napaka pri pisanju začasne datoteke tabele izpisa %1.").arg(spill_path_);
        return false;
    }
    // Counted only after the write succeeded, so that spilled_ plus the rows in memory_ stays
    // equal to count_.
    spilled_ += static_cast<qint64>(memory_.size());
    memory_.clear();
    return true;
}

// Keeps a plain pointer, so the store must outlive the cursor. When the spill file cannot be
// opened, file_ stays empty and next() fails at the first row.
SheetRowStore::Cursor::Cursor(const SheetRowStore* store) : store_(store) {
    if (store_->spilled_ > 0) {
        file_ = std::make_unique<QFile>(store_->spill_path_);
        if (!file_->open(QIODevice::ReadOnly)) file_.reset();
    }
}

SheetRowStore::Cursor SheetRowStore::cursor() const { return Cursor(this); }

// Bytes already read are dropped before more are loaded, so the buffer does not grow with the
// file. This moves the data: a pointer into buffer_ must be taken after the call, not before.
bool SheetRowStore::Cursor::fill(qsizetype bytes) {
    if (buffer_.size() - position_ >= bytes) return true;
    buffer_.remove(0, position_);
    position_ = 0;
    // Reads at least 64 KiB at a time, and more only for a larger value: with 200 bytes left and
    // 100000 needed it asks for 99800.
    const qsizetype want = std::max<qsizetype>(bytes - buffer_.size(), 1 << 16);
    const qsizetype from = buffer_.size();
    buffer_.resize(from + want);
    const qint64 got = file_->read(buffer_.data() + from, want);
    // A read error gives -1 and counts as no bytes, so it ends as a failed fill.
    buffer_.resize(from + std::max<qint64>(got, 0));
    return buffer_.size() >= bytes;
}

bool SheetRowStore::Cursor::read_value(QVariant& v) {
    // Copied with memcpy because a value may start at any offset in the buffer, aligned or not.
    auto take = [this](auto& value) {
        if (!fill(sizeof value)) return false;
        std::memcpy(&value, buffer_.constData() + position_, sizeof value);
        position_ += sizeof value;
        return true;
    };
    char tag = 0;
    if (!take(tag)) return false;
    switch (tag) {
    case kInvalid: v = QVariant(); return true;
    case kInt: {
        qint32 n = 0;
        if (!take(n)) return false;
        v = QVariant(static_cast<int>(n));
        return true;
    }
    case kLongLong: {
        qint64 n = 0;
        if (!take(n)) return false;
        v = QVariant(static_cast<qlonglong>(n));
        return true;
    }
    case kDouble: {
        double d = 0;
        if (!take(d)) return false;
        v = QVariant(d);
        return true;
    }
    case kNullText: v = QVariant(QString()); return true;
    case kText: {
        qint32 size = 0;
        if (!take(size) || size < 0 || !fill(qsizetype(size) * 2)) return false;
        QString text(size, Qt::Uninitialized);
        std::memcpy(text.data(), buffer_.constData() + position_, qsizetype(size) * 2);
        position_ += qsizetype(size) * 2;
        v = QVariant(std::move(text));
        return true;
    }
    case kLatin1Text: {
        qint32 size = 0;
        // Size 0 is refused here, as put_value writes an empty text under kText.
        if (!take(size) || size <= 0 || !fill(size)) return false;
        v = QVariant(QString::fromLatin1(buffer_.constData() + position_, size));
        position_ += size;
        return true;
    }
    case kDate: {
        qint64 day = 0;
        if (!take(day)) return false;
        v = QVariant(QDate::fromJulianDay(day));
        return true;
    }
    case kStreamed: {
        qint32 size = 0;
        if (!take(size) || size < 0 || !fill(size)) return false;
        // fromRawData does not copy, so the value must be decoded before another fill() moves the
        // buffer.
        QDataStream in(QByteArray::fromRawData(buffer_.constData() + position_, size));
        in.setVersion(QDataStream::Qt_6_0);
        in >> v;
        position_ += size;
        return in.status() == QDataStream::Ok;
    }
    default: return false;
    }
}

// The file holds the older rows, so it is read to its end before memory_. A false result does not
// tell the end from a read error; a caller who must know compares the rows received with
// record_count(), as copy_to does.
bool SheetRowStore::Cursor::next(db::Row& row) {
    if (from_file_ < store_->spilled_) {
        if (!file_) return false;
        row.resize(store_->fields_.size());
        for (QVariant& v : row)
            if (!read_value(v)) return false;
        ++from_file_;
        return true;
    }
    if (memory_index_ >= store_->memory_.size()) return false;
    row = store_->memory_[memory_index_++];
    return true;
}

// Whatever the target held is given up first. All rows are then gathered in memory before they are
// handed over, so a large sheet needs room for them at once.
bool SheetRowStore::copy_to(memdata::MemDataset& target) const {
    target.close();
    target.clear_field_defs();
    std::vector<db::FieldDef> defs = fields_;
    // Text fields are widened to the longest text seen: a declared size of 10 with a text of 25
    // characters becomes 25, and an empty column gets at least 1.
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (db::is_text_type(defs[i].type)) defs[i].size = std::max({defs[i].size, longest_[i], 1});
    if (!target.set_field_defs(defs) || !target.open()) return false;
    std::vector<db::Row> rows;
    rows.reserve(static_cast<std::size_t>(count_));
    Cursor c = cursor();
    db::Row row;
    while (c.next(row)) rows.push_back(row);
    // Catches a cursor that stopped on a read error, which would otherwise pass for a shorter
    // table.
    if (static_cast<qint64>(rows.size()) != count_) return false;
    return target.append_rows(std::move(rows));
}

}  // namespace zeter
