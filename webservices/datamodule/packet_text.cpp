/*
 * Turns database field values into JSON, either as a JSON value or as bytes put straight at the
 * end of a packet buffer. append_packet_value() first tries the direct writers, chosen by field
 * type and by the kind of variant. A writer that declines leaves the buffer at its old length and
 * returns false, and the value is then built by packet_json_value() and dumped. The direct writers
 * share one pattern: room() lengthens the buffer by the worst case, they write through a raw
 * pointer, and finish() cuts off what was not used.
 */
#include "webservices/datamodule/packet_text.h"

#include "core/text/scaled_decimal.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace zeter::webservices {

using json = nlohmann::json;

// Named, as the files of the library are compiled together.
namespace packet_text {

std::string utf8_text(const QString& s) { return s.toStdString(); }

// Room for `most` more bytes at the end of `out`, whose size grows by them: the caller
// writes there and cuts the size back to what it wrote (finish()). The buffer grows
// through reserve() (append_packet_text()).
char* room(QByteArray& out, qsizetype most) {
    // The capacity at least doubles when it runs out, so many small appends cost few
    // reallocations, and the 4096 keeps a small buffer from growing by a few bytes at a time. With
    // capacity 100, 90 bytes used and 24 wanted, reserve() gets max(200, 90 + 24 + 4096) = 4210.
    const qsizetype at = out.size();
    if (out.capacity() - at < most) out.reserve(std::max<qsizetype>(out.capacity() * 2, at + most + 4096));
    out.resize(at + most);
    // The pointer holds only until the buffer grows again, so a writer must finish its piece
    // before asking for more room.
    return out.data() + at;
}

// `end` is one past the last byte written and must point into this same buffer; passing the
// pointer room() returned drops the whole piece.
void finish(QByteArray& out, const char* end) { out.resize(end - out.constData()); }

void append_bytes(QByteArray& out, const char* data, std::size_t n) {
    // The size is known exactly here, so no finish() has to follow.
    char* p = room(out, static_cast<qsizetype>(n));
    std::memcpy(p, data, n);
}

void append_dumped(QByteArray& out, const json& j) {
    const std::string s = j.dump();
    append_bytes(out, s.data(), s.size());
}

// The library's escapes: quote, backslash, the five short ones, other controls as \u00xx.
char* escaped_ascii(char* p, char16_t c) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char* short_form = nullptr;
    switch (c) {
    case u'"': short_form = "\\\""; break;
    case u'\\': short_form = "\\\\"; break;
    case u'\b': short_form = "\\b"; break;
    case u'\f': short_form = "\\f"; break;
    case u'\n': short_form = "\\n"; break;
    case u'\r': short_form = "\\r"; break;
    case u'\t': short_form = "\\t"; break;
    default: break;
    }
    if (short_form) {
        *p++ = short_form[0];
        *p++ = short_form[1];
    } else if (c < 0x20) {
        std::memcpy(p, "\\u00", 4);
        p[4] = kHex[c >> 4];
        p[5] = kHex[c & 0xF];
        p += 6;
    } else {
        *p++ = static_cast<char>(c);
    }
    return p;
}

// The text as a JSON string in UTF-8; false, nothing written, for a text with a lone
// surrogate (which toUtf8() writes in its own way).
bool append_text(QByteArray& out, QStringView s) {
    char* const start = room(out, 6 * s.size() + 2);
    char* p = start;
    *p++ = '"';
    const char16_t* c = s.utf16();
    const char16_t* const end = c + s.size();
    for (; c != end; ++c) {
        const char16_t u = *c;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\')
                *p++ = static_cast<char>(u);
            else
                p = escaped_ascii(p, u);
        } else if (u < 0x800) {
            *p++ = static_cast<char>(0xC0 | (u >> 6));
            *p++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            // The test for the end comes before c[1] is read, so a high surrogate as the last unit
            // is refused without reading past the text.
            if (!QChar::isHighSurrogate(u) || c + 1 == end || !QChar::isLowSurrogate(c[1])) {
                // Takes back the opening quote and everything written so far, so that the fallback
                // starts from the old end of the buffer.
                finish(out, start);
                return false;
            }
            // A pair becomes one code point of four bytes: D83D DE00 is U+1F600, written F0 9F 98
            // 80. The extra ++c skips the low half, which would otherwise be met as a lone
            // surrogate.
            const char32_t cp = QChar::surrogateToUcs4(u, c[1]);
            ++c;
            *p++ = static_cast<char>(0xF0 | (cp >> 18));
            *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *p++ = static_cast<char>(0xE0 | (u >> 12));
            *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    *p++ = '"';
    finish(out, p);
    return true;
}

void append_integer(QByteArray& out, qlonglong n) {
    // The longest value, -9223372036854775808, has 20 characters, so to_chars() cannot run out of
    // room and its error code needs no check.
    char* p = room(out, 24);
    finish(out, std::to_chars(p, p + 24, n).ptr);
}

// Holds for n from 0 to 99 only; a larger or negative n would give characters that are not digits.
char* two_digits(char* p, int n) {
    *p++ = static_cast<char>('0' + n / 10);
    *p++ = static_cast<char>('0' + n % 10);
    return p;
}

// "yyyy-MM-dd" of a year Qt writes in four digits.
bool date_fits(const QDate& d) { return d.isValid() && d.year() >= 1 && d.year() <= 9999; }

char* date_text(char* p, const QDate& d) {
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    // The year goes out as two pairs, which keeps leading zeros: 2024 is 20 and 24, and year 7
    // becomes 0007. Callers check date_fits() first, as a pair cannot hold more than 99.
    p = two_digits(p, y / 100);
    p = two_digits(p, y % 100);
    *p++ = '-';
    p = two_digits(p, m);
    *p++ = '-';
    return two_digits(p, day);
}

// "HH:mm:ss.zzz"
char* time_text(char* p, const QTime& t) {
    p = two_digits(p, t.hour());
    *p++ = ':';
    p = two_digits(p, t.minute());
    *p++ = ':';
    p = two_digits(p, t.second());
    *p++ = '.';
    // Three digits with leading zeros: 45 ms gives 0 and then 45, so "045".
    const int ms = t.msec();
    *p++ = static_cast<char>('0' + ms / 100);
    return two_digits(p, ms % 100);
}

// A date, time or time stamp of the usual range as its quoted text; false, nothing
// written, for any other value.
bool append_moment(QByteArray& out, const QVariant& v, db::FieldType t) {
    // The variant's own type must match the field type exactly; a text in a date field, for
    // example, is left to the conversions of packet_json_value().
    QDate d;
    QTime tm;
    if (t == db::FieldType::Date && v.typeId() == QMetaType::QDate) {
        d = v.toDate();
    } else if (t == db::FieldType::Time && v.typeId() == QMetaType::QTime) {
        tm = v.toTime();
        if (!tm.isValid()) return false;
    } else if (t == db::FieldType::Timestamp && v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) return false;
        d = dt.date();
        tm = dt.time();
    } else {
        return false;
    }
    // Dates and time stamps both pass here, so an invalid date or a year outside 1 to 9999 is
    // declined before anything is written.
    if (t != db::FieldType::Time && !date_fits(d)) return false;
    // The longest form, a time stamp with its quotes, takes 25 bytes.
    char* const start = room(out, 32);
    char* p = start;
    *p++ = '"';
    if (t != db::FieldType::Time) p = date_text(p, d);
    if (t == db::FieldType::Timestamp) *p++ = 'T';
    if (t != db::FieldType::Date) p = time_text(p, tm);
    *p++ = '"';
    finish(out, p);
    return true;
}

bool is_integer_variant(const QVariant& v) {
    const int id = v.typeId();
    return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Short;
}

// The written form of the usual kinds of each type; false, nothing written, for the rest.
bool append_usual(QByteArray& out, const QVariant& v, db::FieldType t) {
    switch (t) {
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::BigInt:
        if (!is_integer_variant(v)) return false;
        append_integer(out, v.toLongLong());
        return true;
    case db::FieldType::Boolean:
        if (v.typeId() != QMetaType::Bool) return false;
        if (v.toBool())
            append_bytes(out, "true", 4);
        else
            append_bytes(out, "false", 5);
        return true;
    case db::FieldType::Date:
    case db::FieldType::Time:
    case db::FieldType::Timestamp: return append_moment(out, v, t);
    // These need the library's number format, a decimal's own text or Base64, so they always take
    // the fallback.
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric:
    case db::FieldType::Blob: return false;
    default:
        // The type check is what makes the cast below valid: constData() then points to a QString,
        // which is read in place without a copy.
        if (v.typeId() != QMetaType::QString) return false;
        return append_text(out, *static_cast<const QString*>(v.constData()));
    }
}

}  // namespace packet_text

using namespace packet_text;

json packet_json_value(const QVariant& v, db::FieldType t) {
    if (!v.isValid() || v.isNull()) return nullptr;
    switch (t) {
    case db::FieldType::Boolean: return v.toBool();
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::BigInt: return v.toLongLong();
    case db::FieldType::Numeric:
        // A scaled decimal becomes a JSON string, while any other numeric value becomes a JSON
        // number through a double.
        if (const ScaledDecimal* x = scaled_decimal_of(v)) return utf8_text(x->text());  // every digit
        return v.toDouble();
    case db::FieldType::Float:
    case db::FieldType::Double: return v.toDouble();
    case db::FieldType::Date: return utf8_text(v.toDate().toString(Qt::ISODate));
    // This format and the next must stay equal to what time_text() and date_text() write, since
    // either path may write values of the same field.
    case db::FieldType::Time: return utf8_text(v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    case db::FieldType::Timestamp: return utf8_text(v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    case db::FieldType::Blob: return v.toByteArray().toBase64().toStdString();
    default: return utf8_text(v.toString());
    }
}

void append_packet_value(QByteArray& out, const QVariant& v, db::FieldType t) {
    if (!v.isValid() || v.isNull()) {
        append_bytes(out, "null", 4);
        return;
    }
    // Relies on append_usual() leaving the buffer's content unchanged when it returns false;
    // otherwise half a value would stand before the dumped one.
    if (!append_usual(out, v, t)) append_dumped(out, packet_json_value(v, t));
}

void append_packet_text(QByteArray& out, std::string_view text) { append_bytes(out, text.data(), text.size()); }

}  // namespace zeter::webservices
