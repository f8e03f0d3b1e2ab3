/*
 * Converts values between Firebird's message buffers and QVariant. For output, describe() copies a
 * statement's metadata into an XSQLDA, bind_buffers() points its columns into one message buffer
 * and chooses a reader for each, and append_values() decodes the current row by those choices.
 * They must run in that order, since each uses what the one before has set up. For input,
 * bind_input() encodes each value by its variant type and by the type in the parameter's
 * descriptor. Texts cross as WIN1250, and blob contents travel apart from the message, which
 * carries only their ids.
 */
#include "core/db/sql_values.h"

#include "core/db/blob_io.h"
#include "core/db/client_status.h"
#include "core/db/db_error.h"
#include "core/db/fb_status.h"
#include "core/text/scaled_decimal.h"
#include "core/text/variant_values.h"
#include "core/text/win1250.h"
#include "core/text/wall_clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace zeter::db::detail {

namespace {

// The number of character set OCTETS, whose texts are raw bytes and must not be decoded.
constexpr int kOctets = 1;
constexpr qint64 kJulianOfIscEpoch = 2400001;  // ISC dates count days from 17.11.1858

// Day 0 becomes Julian day 2400001, which is 17.11.1858; earlier dates are negative and work
// alike.
QDate decode_date(ISC_DATE d) { return QDate::fromJulianDay(static_cast<qint64>(d) + kJulianOfIscEpoch); }
ISC_DATE encode_date(const QDate& d) { return static_cast<ISC_DATE>(d.toJulianDay() - kJulianOfIscEpoch); }
// ISC times count tenths of a millisecond and QTime whole ones, so the last digit is dropped:
// 360001234 units become 36000123 ms, 10:00:00.123.
QTime decode_time(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(static_cast<int>(t / 10)); }
// The cast comes before the multiplication; the last millisecond of a day gives 863999990, which
// fits in 32 bits.
ISC_TIME encode_time(const QTime& t) { return static_cast<ISC_TIME>(t.msecsSinceStartOfDay()) * 10; }

// The power of ten a scaled integer is divided by, exact up to 10^22.
double scale_divisor(int scale) {
    // Firebird's scales are negative: -2 gives 100. A scale of zero or above leaves 1.
    double div = 1.0;
    for (int i = 0; i < -scale; ++i) div *= 10.0;
    return div;
}

// The nearest double of raw / 10^col.scale. Up to 2^53 raw is an exact double and the one
// division rounds once; above it the decimal text is read, which rounds once as well.
double scaled_value(ISC_INT64 raw, const SqlDa::OutColumn& col) {
    // Both ends are included, as 2^53 itself is still an exact double.
    constexpr ISC_INT64 kExact = ISC_INT64(1) << 53;
    if (raw >= -kExact && raw <= kExact) return static_cast<double>(raw) / col.divisor;
    // Holds the units and an exponent: 9007199254740993 with scale 2 is read as
    // "9007199254740993e-2". A 64-bit number takes at most 20 characters, so the limit of 24
    // leaves room for the rest.
    char text[48];
    char* end = std::to_chars(text, text + 24, raw).ptr;
    *end++ = 'e';
    *end++ = '-';
    end = std::to_chars(end, text + sizeof text, col.scale).ptr;
    double value = 0;
    std::from_chars(text, end, value);
    return value;
}

// A stamp as stored (Firebird's have no zone): the local time of its date and clock, or
// where the local day has no such clock (the hour that spring skips), the same date and
// clock in UTC, so that the value is valid and shows and writes back as it was stored.
QDateTime decode_stamp(const ISC_TIMESTAMP& x) {
    return wall_clock(decode_date(x.timestamp_date), decode_time(x.timestamp_time));
}

// The lowest bit of sqltype only says that NULL is allowed: 496 and 497 are both SQL_LONG.
int base_type(const XSQLVAR& v) { return v.sqltype & ~1; }

}  // namespace

namespace {

// Statements and most values are plain ASCII, the same bytes in either code page.
bool is_ascii(const QString& text) {
    // All units are joined with OR and tested once at the end: a single one of 0x80 or above
    // leaves a high bit set. An empty text counts as ASCII.
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    char16_t high = 0;
    for (qsizetype i = 0; i < n; ++i) high |= p[i];
    return high < 0x80;
}

// Throws rather than let a character that WIN1250 lacks be stored as a question mark.
QByteArray text_bytes(const QString& s) {
    bool ok = true;
    QByteArray b = to_win1250(s, &ok);
    if (!ok) {
        // Only after a failure are the characters tried one by one, to name the culprit in the
        // message. A real question mark is below 0x80 and is passed over.
        for (const QChar ch : s)
            if (ch.unicode() >= 0x80 && to_win1250(QString(ch)) == "?")
                throw DbException(QStringLiteral("Znak \"%1\" ni v kodni tabeli WIN1250.").arg(ch), 335544321);
    }
    return b;
}

// x in units of 10^-decimals, rounded from its exact value, where that is more than 2^53
// units and fits an INT64; none else.
std::optional<ISC_INT64> exact_units(double x, int decimals) {
    // An estimate that only sorts out the range: the limits lie a little inside 2^53 and 2^63, so
    // its rounding does no harm. The negated test also turns NaN away.
    const double units = std::fabs(x) * scale_divisor(-decimals);
    if (!(units > 9.0e15 && units < 9.2e18)) return std::nullopt;
    char text[64];
    // Prints the double's exact value rounded to the decimals asked for, with no multiplication
    // that could round a second time: 123456789012345.67 with 2 decimals gives
    // "123456789012345.67".
    const auto [end, ec] = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return std::nullopt;
    // Without its point the text is the number of units, here 12345678901234567.
    char* last = std::remove(text, end, '.');
    ISC_INT64 n = 0;
    const auto [at, bad] = std::from_chars(text, last, n);
    // The whole text has to be read as digits; a remainder means that there is no usable number.
    if (bad != std::errc() || at != last) return std::nullopt;
    return n;
}

// An integer variant's value; the commonest kinds are read without a conversion.
ISC_INT64 integer_value(const QVariant& v) {
    // The pointer casts are valid only because typeId() has just named the exact stored type.
    switch (v.typeId()) {
    case QMetaType::Int:
        return *static_cast<const int*>(v.constData());
    case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(v.constData());
    default:
        return v.toLongLong();
    }
}

}  // namespace

// The block comes from calloc, so it goes back with free and not with delete; a null pointer is
// allowed.
SqlDa::~SqlDa() { std::free(da); }

void SqlDa::allocate(int n) {
    // A statement without columns still gets a descriptor with room for one, so that da can be
    // read.
    if (n < 1) n = 1;
    std::free(da);
    // Zeroed memory matters: sqld starts at 0 and the data pointers at null until they are bound.
    da = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    da->version = SQLDA_VERSION1;
    da->sqln = static_cast<short>(n);
    // These belong to the statement described before and would not match the new descriptor.
    buffers.clear();
    indicators.clear();
    columns.clear();
}

namespace {

// Cuts a name at 31 bytes, which with the closing zero fills the descriptor's 32-byte field. A
// null name becomes an empty one.
void copy_name(const char* name, char* out, short* length) {
    const std::size_t n = name ? std::min<std::size_t>(std::strlen(name), 31) : 0;
    if (n) std::memcpy(out, name, n);
    out[n] = 0;
    *length = static_cast<short>(n);
}

}  // namespace

// Fills the older XSQLDA form from the newer metadata interface, so the rest of the code knows
// only one description.
void SqlDa::describe(Firebird::IMessageMetadata* metadata, ClientStatus& status) {
    const unsigned n = metadata->getCount(status.get());
    // The count is checked before it sizes anything; the calls that follow are checked together at
    // the end.
    status.check();
    allocate(static_cast<int>(n));
    da->sqld = static_cast<short>(n);
    offsets.assign(n, 0);
    null_offsets.assign(n, 0);
    Firebird::CheckStatusWrapper* st = status.get();
    for (unsigned i = 0; i < n; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        const int type = static_cast<int>(metadata->getType(st, i));
        // Puts the nullable flag into the lowest bit, where base_type() strips it and
        // field_def_of() reads it.
        v.sqltype = static_cast<short>(type | (metadata->isNullable(st, i) ? 1 : 0));
        v.sqllen = static_cast<short>(metadata->getLength(st, i));
        v.sqlscale = static_cast<short>(metadata->getScale(st, i));
        v.sqlsubtype = static_cast<short>(metadata->getSubType(st, i));
        if (type == SQL_TEXT || type == SQL_VARYING) {
            // The XSQLDA has no field for a character set: for texts it stands in sqlsubtype, and
            // for blobs in sqlscale, because a blob needs sqlsubtype for its own kind.
            v.sqlsubtype = static_cast<short>(metadata->getCharSet(st, i));
        } else if (type == SQL_BLOB) {
            v.sqlscale = static_cast<short>(metadata->getCharSet(st, i));
        }
        copy_name(metadata->getField(st, i), v.sqlname, &v.sqlname_length);
        copy_name(metadata->getRelation(st, i), v.relname, &v.relname_length);
        copy_name(metadata->getOwner(st, i), v.ownname, &v.ownname_length);
        copy_name(metadata->getAlias(st, i), v.aliasname, &v.aliasname_length);
        // Where the value and its null indicator lie in the message; bind_buffers() turns them
        // into addresses.
        offsets[i] = metadata->getOffset(st, i);
        null_offsets[i] = metadata->getNullOffset(st, i);
    }
    message_length = metadata->getMessageLength(st);
    status.check();
}

// Call it after each describe(), whose offsets and message length it uses.
void SqlDa::bind_buffers() {
    const int n = da->sqld;
    // The addresses set below point into this vector, so it must not grow or be assigned again
    // while they are in use.
    message.assign(message_length, 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        v.sqldata = message.data() + offsets[static_cast<std::size_t>(i)];
        v.sqlind = reinterpret_cast<short*>(message.data() + null_offsets[static_cast<std::size_t>(i)]);
        v.sqltype |= 1;  // every column of a message has its null indicator
    }
    columns.assign(static_cast<std::size_t>(n), {});
    for (int i = 0; i < n; ++i) {
        const XSQLVAR& v = da->sqlvar[i];
        OutColumn& c = columns[static_cast<std::size_t>(i)];
        c.size = v.sqllen;
        c.data = v.sqldata;
        c.null = v.sqlind;
        // Only the low byte is the character set, the high one being the collation. The result is
        // used for the text types alone, as sqlsubtype means something else in other columns.
        const bool octets = (v.sqlsubtype & 0xFF) == kOctets;
        const bool is_scaled = v.sqlscale < 0;
        if (is_scaled) {
            // Kept as a positive count of decimals, with the divisor worked out once for all rows:
            // NUMERIC(15,2) has sqlscale -2, which gives scale 2 and divisor 100.
            c.scale = static_cast<short>(-v.sqlscale);
            c.divisor = scale_divisor(v.sqlscale);
        }
        switch (base_type(v)) {
        case SQL_TEXT:
            // Raw bytes get a reader of their own, because trimming spaces or decoding would
            // change them.
            c.read = octets ? Read::Bytes : Read::Char;
            break;
        case SQL_VARYING:
            c.read = octets ? Read::VarBytes : Read::VarChar;
            break;
        case SQL_SHORT:
            c.read = is_scaled ? Read::ScaledShort : Read::Short;
            break;
        case SQL_LONG:
            c.read = is_scaled ? Read::ScaledLong : Read::Long;
            break;
        case SQL_INT64:
            c.read = is_scaled ? Read::ScaledInt64 : Read::Int64;
            break;
        case SQL_FLOAT:
            c.read = Read::Float;
            break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            c.read = Read::Double;
            break;
        case SQL_TYPE_DATE:
            c.read = Read::Date;
            break;
        case SQL_TYPE_TIME:
            c.read = Read::Time;
            break;
        case SQL_TIMESTAMP:
            c.read = Read::Timestamp;
            break;
        case SQL_BLOB:
            // Blob subtype 1 is text and is decoded; the other subtypes stay bytes.
            c.read = v.sqlsubtype == 1 ? Read::TextBlob : Read::Blob;
            break;
        case SQL_BOOLEAN:
            c.read = Read::Boolean;
            break;
        default:
            // A type not known here still takes its place in the row, as an empty value.
            c.read = Read::None;
        }
    }
}

// Call it before bind_buffers(), which sets the nullable bit on every column and so hides which
// ones are required.
FieldDef field_def_of(const XSQLVAR& v) {
    FieldDef f;
    // The alias is the name that the query gives the column; the column's own name stands in when
    // there is none.
    f.name = from_win1250(v.aliasname, v.aliasname_length);
    if (f.name.isEmpty()) f.name = from_win1250(v.sqlname, v.sqlname_length);
    f.origin_table = from_win1250(v.relname, v.relname_length).trimmed();
    f.origin_column = from_win1250(v.sqlname, v.sqlname_length).trimmed();
    f.required = (v.sqltype & 1) == 0;
    // Turned into a count of decimals: -2 becomes 2. For a blob sqlscale holds the character set,
    // which is not negative and gives 0.
    f.scale = v.sqlscale < 0 ? -v.sqlscale : 0;
    switch (base_type(v)) {
    case SQL_TEXT:
        f.type = FieldType::Char;
        // A length in bytes, as the descriptor has it.
        f.size = v.sqllen;
        // Binary strings are reported as blobs, since their values come as bytes and not as text;
        // the size set above is kept.
        if ((v.sqlsubtype & 0xFF) == kOctets) f.type = FieldType::Blob;
        break;
    case SQL_VARYING:
        f.type = FieldType::VarChar;
        f.size = v.sqllen;
        if ((v.sqlsubtype & 0xFF) == kOctets) f.type = FieldType::Blob;
        break;
    case SQL_SHORT:
        // An integer column with decimals is a NUMERIC or DECIMAL in its stored form, whatever its
        // width.
        f.type = v.sqlscale < 0 ? FieldType::Numeric : FieldType::SmallInt;
        break;
    case SQL_LONG:
        f.type = v.sqlscale < 0 ? FieldType::Numeric : FieldType::Integer;
        break;
    case SQL_INT64:
        f.type = v.sqlscale < 0 ? FieldType::Numeric : FieldType::BigInt;
        break;
    case SQL_FLOAT:
        f.type = FieldType::Float;
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        f.type = FieldType::Double;
        break;
    case SQL_TYPE_DATE:
        f.type = FieldType::Date;
        break;
    case SQL_TYPE_TIME:
        f.type = FieldType::Time;
        break;
    case SQL_TIMESTAMP:
        f.type = FieldType::Timestamp;
        break;
    case SQL_BLOB:
        f.type = v.sqlsubtype == 1 ? FieldType::TextBlob : FieldType::Blob;
        break;
    case SQL_BOOLEAN:
        f.type = FieldType::Boolean;
        break;
    default:
        f.type = FieldType::Unknown;
    }
    return f;
}

namespace {

// Indexed by the number of decimals, so callers must keep that between 0 and 9, as bind_double()
// does.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

template <typename T>
T load(const char* p) {
    // Copied and not read through a cast pointer, since p need not be aligned for T.
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

}  // namespace

Row SqlDa::read_row(Connection& c, Transaction& t) const {
    Row row;
    row.reserve(columns.size());
    append_values(row, c, t);
    return row;
}

// Call it after bind_buffers(), which chooses the readers anew and would undo this.
void SqlDa::read_stamps_as_stored() {
    for (OutColumn& c : columns)
        if (c.read == Read::Timestamp) c.read = Read::StampAsStored;
}

// Adds exactly one value for each column, so positions in the row match the columns. It reads the
// row now in the message and fetches none itself; only blob columns use the connection and
// transaction.
void SqlDa::append_values(std::vector<QVariant>& out, Connection& c, Transaction& t) const {
    for (const OutColumn& col : columns) {
        // For a NULL the data bytes mean nothing, so they are not looked at; the value added is an
        // invalid variant.
        if (*col.null != 0) {
            out.emplace_back();
            continue;
        }
        const char* p = col.data;
        switch (col.read) {
        case Read::Bytes:
            // The full declared length, trailing bytes included, as they may be data.
            out.emplace_back(QByteArray(p, col.size));
            break;
        case Read::Char: {
            int len = col.size;
            while (len > 0 && p[len - 1] == ' ') --len;  // CHAR values come padded
            out.emplace_back(from_win1250(p, len));
            break;
        }
        case Read::VarBytes:
            // A VARCHAR begins with its length in two bytes; the bytes past that length are not
            // part of the value.
            out.emplace_back(QByteArray(p + 2, load<short>(p)));
            break;
        case Read::VarChar:
            out.emplace_back(from_win1250(p + 2, load<short>(p)));
            break;
        case Read::Short:
            out.emplace_back(static_cast<int>(load<short>(p)));
            break;
        case Read::Long:
            out.emplace_back(static_cast<int>(load<ISC_LONG>(p)));
            break;
        case Read::Int64:
            out.emplace_back(static_cast<qlonglong>(load<ISC_INT64>(p)));
            break;
        case Read::ScaledShort:
            // 1999 with divisor 100 gives 19.99; a single division of exact numbers rounds only
            // once.
            out.emplace_back(static_cast<double>(load<short>(p)) / col.divisor);
            break;
        case Read::ScaledLong:
            out.emplace_back(static_cast<double>(load<ISC_LONG>(p)) / col.divisor);
            break;
        case Read::ScaledInt64: {
            const ISC_INT64 raw = load<ISC_INT64>(p);
            // Both limits are excluded. A column can therefore give doubles in some rows and exact
            // numeric variants in others, and readers have to take both.
            if (raw > -kDoubleExactUnits && raw < kDoubleExactUnits)
                out.emplace_back(scaled_value(raw, col));
            else
                out.push_back(numeric_variant(raw, col.scale));  // more digits than a double keeps
            break;
        }
        case Read::Float:
            out.emplace_back(static_cast<double>(load<float>(p)));
            break;
        case Read::Double:
            out.emplace_back(load<double>(p));
            break;
        case Read::Date:
            out.emplace_back(decode_date(load<ISC_DATE>(p)));
            break;
        case Read::Time:
            out.emplace_back(decode_time(load<ISC_TIME>(p)));
            break;
        case Read::Timestamp:
            out.emplace_back(decode_stamp(load<ISC_TIMESTAMP>(p)));
            break;
        case Read::TextBlob:
            // The message holds only the blob's eight-byte id; the contents are fetched here, once
            // for each row.
            out.emplace_back(from_win1250(read_blob(c, t, load<ISC_QUAD>(p))));
            break;
        case Read::Blob:
            out.emplace_back(read_blob(c, t, load<ISC_QUAD>(p)));
            break;
        case Read::Boolean:
            out.emplace_back(*p != 0);
            break;
        case Read::StampAsStored: {
            const auto x = load<ISC_TIMESTAMP>(p);
            // UTC skips no hour, so each stored date and clock is valid as it stands. The zone is
            // only a label, not a conversion.
            out.emplace_back(QDateTime(decode_date(x.timestamp_date), decode_time(x.timestamp_time), Qt::UTC));
            break;
        }
        case Read::None:
            out.emplace_back();
            break;
        }
    }
}

namespace {

// One input parameter's descriptor and buffer while its value is bound.
struct InputSlot {
    // Binding rewrites this descriptor, so that it describes the value sent.
    XSQLVAR& v;
    std::vector<char>& buf;
    // Taken before place() overwrites v.sqltype, so the binders can still ask what the parameter
    // wanted.
    int server_type;

    // The buffer for a value of `len` bytes, filled in by the caller.
    char* place(int type, std::size_t len, short scale = 0) {
        // Eight spare bytes, zeroed below, follow the value, so that even an empty one has a real
        // address to point to.
        buf.resize(len + 8);
        std::memset(buf.data() + len, 0, 8);
        v.sqltype = static_cast<short>(type | 1);
        v.sqllen = static_cast<short>(len);
        v.sqlscale = scale;
        // Set after the resize, which may have moved the buffer.
        v.sqldata = buf.data();
        return buf.data();
    }
    void put(int type, const void* data, std::size_t len, short scale = 0) {
        char* out = place(type, len, scale);
        if (len) std::memcpy(out, data, len);
    }
};

void bind_null(InputSlot& s) {
    // Keeps the descriptor's type and length over a zeroed buffer; bind_input() sets the indicator
    // that makes it a NULL.
    s.buf.assign(static_cast<std::size_t>(s.v.sqllen) + 8, 0);
    s.v.sqldata = s.buf.data();
    s.v.sqltype |= 1;
}

void bind_integer(InputSlot& s, const QVariant& value) {
    const ISC_INT64 x = integer_value(value);
    // In the parameter's own type when it fits: the server then takes it as it is.
    if (s.server_type == SQL_LONG && s.v.sqlscale == 0 && x >= INT32_MIN && x <= INT32_MAX) {
        const ISC_LONG n = static_cast<ISC_LONG>(x);
        s.put(SQL_LONG, &n, sizeof n);
    } else {
        // Goes with scale 0: a 5 for a NUMERIC(9,2) is sent as plain 5, and the server turns it
        // into 5.00.
        s.put(SQL_INT64, &x, sizeof x);
    }
}

void bind_bool(InputSlot& s, const QVariant& value) {
    if (s.server_type == SQL_BOOLEAN) {
        const char b = value.toBool() ? 1 : 0;
        s.put(SQL_BOOLEAN, &b, 1);
    } else {
        // A parameter that is not BOOLEAN gets the number 1 or 0, which suits flags kept in
        // integer columns.
        const ISC_INT64 x = value.toBool() ? 1 : 0;
        s.put(SQL_INT64, &x, sizeof x);
    }
}

void bind_double(InputSlot& s, double x) {
    XSQLVAR& v = s.v;
    // A whole number of the parameter's scaled units (2.25 for NUMERIC(15,2)) goes in
    // scaled, as the server would store it: it then takes it as it is.
    if ((s.server_type == SQL_INT64 || s.server_type == SQL_LONG) && v.sqlscale < 0 && v.sqlscale >= -9) {
        // The limit of -9 above keeps the index inside the table.
        const double scaled = x * kPowersOfTen[-v.sqlscale];
        // 2.25 at two decimals gives 225, a whole number, and is sent so; 0.125 gives 12.5 and
        // goes on to the double below, leaving the rounding to the server. NaN fails the first
        // test and infinity the second, so the cast is always in range.
        if (scaled == std::nearbyint(scaled) && std::fabs(scaled) < 9.0e15) {
            const auto n = static_cast<ISC_INT64>(scaled);
            s.put(SQL_INT64, &n, sizeof n, v.sqlscale);
            return;
        }
    }
    // Above 2^53 units (an 18-digit amount) the units nearest to the double's exact
    // value, which read back as the same double.
    if (s.server_type == SQL_INT64 && v.sqlscale < 0) {
        // Gives nothing for smaller or overflowing amounts, which then go as a double too.
        if (const auto n = exact_units(x, -v.sqlscale)) {
            s.put(SQL_INT64, &*n, sizeof *n, v.sqlscale);
            return;
        }
    }
    s.put(SQL_DOUBLE, &x, sizeof x);
}

void bind_date(InputSlot& s, const QDate& date) {
    if (s.server_type == SQL_TYPE_DATE) {
        const ISC_DATE x = encode_date(date);
        s.put(SQL_TYPE_DATE, &x, sizeof x);
    } else {
        // For other parameter types the date goes as a timestamp at midnight, which the server
        // converts where it can.
        ISC_TIMESTAMP x{encode_date(date), 0};
        s.put(SQL_TIMESTAMP, &x, sizeof x);
    }
}

void bind_bytes(InputSlot& s, const QByteArray& b, Connection& c, Transaction& t) {
    if (s.server_type == SQL_BLOB) {
        // The contents are written first, in the caller's transaction; the parameter then carries
        // only the id of the new blob.
        const ISC_QUAD id = write_blob(c, t, b);
        s.put(SQL_BLOB, &id, sizeof id);
    } else {
        s.put(SQL_TEXT, b.constData(), static_cast<std::size_t>(b.size()));
        // Character set 0 is NONE: the bytes are not declared to be text of some code page.
        s.v.sqlsubtype = 0;
    }
}

// ASCII text goes into the buffer as it is: in the parameter's own VARCHAR when it fits
// (the server then takes it as it is), else as SQL_TEXT.
void bind_ascii(InputSlot& s, const QString& text) {
    const auto len = static_cast<std::size_t>(text.size());
    const short declared = s.v.sqllen;
    const bool varying = s.server_type == SQL_VARYING && len <= static_cast<std::size_t>(declared);
    // A VARCHAR takes its whole declared length and two bytes for the count in front; place() then
    // has the larger figure in sqllen.
    char* out = varying ? s.place(SQL_VARYING, static_cast<std::size_t>(declared) + 2) : s.place(SQL_TEXT, len);
    if (varying) {
        // Put back, since sqllen of a VARCHAR does not count those two bytes. "abc" for a
        // VARCHAR(10) has sqllen 10, the count 3, three letters and seven zeros.
        s.v.sqllen = declared;
        const short n = static_cast<short>(len);
        std::memcpy(out, &n, 2);
        // The buffer is used again from run to run, so the tail of a longer earlier text has to be
        // wiped.
        std::memset(out + 2 + len, 0, static_cast<std::size_t>(declared) - len);
        out += 2;
    }
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    // Each unit is below 0x80, so cutting it to one byte loses nothing.
    for (std::size_t k = 0; k < len; ++k) out[k] = static_cast<char>(p[k]);
}

void bind_text(InputSlot& s, const QVariant& value, Connection& c, Transaction& t) {
    if (s.server_type == SQL_BLOB) {
        const ISC_QUAD id = write_blob(c, t, text_bytes(value.toString()));
        s.put(SQL_BLOB, &id, sizeof id);
        return;
    }
    const bool was_text = s.server_type == SQL_TEXT || s.server_type == SQL_VARYING;
    const short subtype = s.v.sqlsubtype;
    // A string is read in place; variants of other types have no QString inside and go through
    // toString().
    const QString* text =
        value.typeId() == QMetaType::QString ? static_cast<const QString*>(value.constData()) : nullptr;
    // An ASCII text over the limit takes the other branch, where its bytes are counted and it is
    // refused.
    if (text && text->size() <= 32765 && is_ascii(*text)) {
        bind_ascii(s, *text);
    } else {
        const QByteArray b = text_bytes(value.toString());
        if (b.size() > 32765) throw DbException(QStringLiteral("Vrednost parametra je predolga."));
        s.put(SQL_TEXT, b.constData(), static_cast<std::size_t>(b.size()));
    }
    // A text parameter keeps its own character set. For another type, such as a date given as
    // text, the set is NONE and the server converts the characters.
    s.v.sqlsubtype = was_text ? subtype : 0;
}

// A NUMERIC as stored: its units with its scale, which the server converts exactly.
void bind_scaled(InputSlot& s, const ScaledDecimal& x) {
    const ISC_INT64 n = x.units;
    // The decimals count is positive here and negative in the descriptor: 1999 units with scale 2
    // go with -2 and mean 19.99.
    s.put(SQL_INT64, &n, sizeof n, static_cast<short>(-x.scale));
}

// A value that is not null, in the type it has and the parameter takes.
void bind_value(InputSlot& s, const QVariant& value, Connection& c, Transaction& t) {
    const int type = value.typeId();
    // Integers and exact decimals are sorted out before the switch, whose default would send those
    // it does not list as text.
    if (type == QMetaType::Int || type == QMetaType::LongLong || is_integer_variant(value)) return bind_integer(s, value);
    if (const ScaledDecimal* x = scaled_decimal_of(value)) return bind_scaled(s, *x);
    switch (type) {
    case QMetaType::Bool:
        return bind_bool(s, value);
    case QMetaType::Double:
        return bind_double(s, *static_cast<const double*>(value.constData()));
    case QMetaType::Float:
        return bind_double(s, value.toDouble());
    case QMetaType::QDate:
        return bind_date(s, value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Takes the date and clock that the value shows, without converting its zone, so a stamp
        // read as stored is written back unchanged.
        ISC_TIMESTAMP x{encode_date(dt.date()), encode_time(dt.time())};
        return s.put(SQL_TIMESTAMP, &x, sizeof x);
    }
    case QMetaType::QTime: {
        const ISC_TIME x = encode_time(value.toTime());
        return s.put(SQL_TYPE_TIME, &x, sizeof x);
    }
    case QMetaType::QByteArray:
        return bind_bytes(s, value.toByteArray(), c, t);
    default:
        return bind_text(s, value, c, t);
    }
}

}  // namespace

void SqlDa::bind_input(const std::vector<const QVariant*>& values, Connection& c, Transaction& t) {
    const int n = da->sqld;
    // The buffers of the last run are used again: a statement run again binds alike.
    buffers.resize(static_cast<std::size_t>(n));
    // Sized before the loop takes addresses of its elements, which have to stay put until the
    // statement has run.
    indicators.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        short& ind = indicators[static_cast<std::size_t>(i)];
        v.sqlind = &ind;
        InputSlot slot{v, buffers[static_cast<std::size_t>(i)], base_type(v)};
        static const QVariant null_value;
        // There must be a value for each parameter of the descriptor. A null pointer is allowed
        // and binds as NULL.
        const QVariant* given = values[static_cast<std::size_t>(i)];
        const QVariant& value = given ? *given : null_value;
        if (value.isNull()) {  // an invalid value too
            bind_null(slot);
            ind = -1;
            continue;
        }
        ind = 0;
        bind_value(slot, value, c, t);
    }
}

// Asks the statement how many rows its last run changed. A failed query gives 0 and clears the
// status, so the count cannot spoil a statement that succeeded.
qint64 records_affected(Firebird::IStatement* statement, ClientStatus& status) {
    const unsigned char items[] = {isc_info_sql_records};
    char res[128] = {};
    statement->getInfo(status.get(), sizeof items, items, sizeof res, reinterpret_cast<unsigned char*>(res));
    if (status.failed()) {
        status.clear();
        return 0;
    }
    if (res[0] != isc_info_sql_records) return 0;
    qint64 total = 0;
    // Steps over the outer tag and its two-byte length; inside, each count has its own tag, length
    // and number.
    const char* p = res + 3;
    while (*p != isc_info_end && p < res + sizeof res - 3) {
        const char item = *p++;
        const short len = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const qint64 count = isc_vax_integer(p, len);
        p += len;
        // Other counts, such as rows selected, are read past but not added: 3 updated, 2 inserted
        // and 5 selected give 5.
        if (item == isc_info_req_update_count || item == isc_info_req_delete_count ||
            item == isc_info_req_insert_count)
            total += count;
    }
    return total;
}

}  // namespace zeter::db::detail
