#include "core/memdata/sql_over_datasets.h"

#include "core/memdata/sql_rewrite.h"
#include "core/memdata/sql_table_cache.h"
#include "core/memdata/text_collation.h"
#include "core/text/scaled_decimal.h"
#include "core/text/variant_values.h"
#include "core/text/wall_clock.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <unordered_map>

namespace zeter::memdata {

using db::FieldDef;
using db::FieldType;
using db::Row;

namespace {

// ---- handles -----------------------------------------------------------------------------

struct Database {
    sqlite3* h = nullptr;
    ~Database() {
        if (h) sqlite3_close_v2(h);
    }
};

struct Statement {
    sqlite3_stmt* s = nullptr;
    ~Statement() { reset(); }
    void reset() {
        if (s) sqlite3_finalize(s);
        s = nullptr;
    }
};

QString sqlite_message(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

QString quote_name(QString name) {
    name.replace('"', QLatin1String("\"\""));
    return '"' + name + '"';
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// ---- collations and functions --------------------------------------------------------------

constexpr const char* kTextCollation = "SL";
constexpr const char* kDateCollation = "ZDATE";
constexpr std::size_t kRowsPerInsert = 32;

int sign(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

int text_collate(void*, int na, const void* a, int nb, const void* b) {
    // Equal bytes are equal texts; sorting by group fields compares many of them.
    if (na == nb && std::memcmp(a, b, static_cast<std::size_t>(na)) == 0) return 0;
    return compare_text_utf8(static_cast<const char*>(a), na, static_cast<const char*>(b), nb, false);
}

struct DateKey {
    int kind;  // 0 a moment, 1 a time of day, 2 not a date
    qint64 value;
};

bool all_digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

int number_at(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// The forms the tables hold, read without allocating: yyyy-MM-dd, yyyy-MM-dd HH:mm:ss.zzz, HH:mm:ss.zzz.
std::optional<DateKey> stored_key(const char* p, int n) {
    auto time_ms = [](const char* t) -> std::optional<qint64> {
        if (t[2] != ':' || t[5] != ':' || t[8] != '.' || !all_digits(t, 2) || !all_digits(t + 3, 2) ||
            !all_digits(t + 6, 2) || !all_digits(t + 9, 3))
            return std::nullopt;
        const int h = number_at(t, 2), m = number_at(t + 3, 2), s = number_at(t + 6, 2);
        if (h > 23 || m > 59 || s > 59) return std::nullopt;
        return ((h * 60 + m) * 60 + s) * 1000LL + number_at(t + 9, 3);
    };
    if ((n == 10 || n == 23) && p[4] == '-' && p[7] == '-' && all_digits(p, 4) && all_digits(p + 5, 2) &&
        all_digits(p + 8, 2)) {
        const QDate d(number_at(p, 4), number_at(p + 5, 2), number_at(p + 8, 2));
        if (!d.isValid()) return std::nullopt;
        qint64 ms = 0;
        if (n == 23) {
            if (p[10] != ' ') return std::nullopt;
            const auto t = time_ms(p + 11);
            if (!t) return std::nullopt;
            ms = *t;
        }
        return DateKey{0, d.toJulianDay() * 86400000LL + ms};
    }
    if (n == 12) {
        if (const auto t = time_ms(p)) return DateKey{1, *t};
    }
    return std::nullopt;
}

DateKey parsed_key(const char* p, int n, const QString& format) {
    const QString s = QString::fromUtf8(p, n).trimmed();
    if (const auto t = parse_time_text(s)) return {1, t->msecsSinceStartOfDay()};
    if (const auto dt = parse_date_and_time(s, format))
        return {0, dt->date.toJulianDay() * 86400000LL + dt->time.msecsSinceStartOfDay()};
    return {2, 0};
}

DateKey date_key(const char* p, int n, const QString& format) {
    if (const auto k = stored_key(p, n)) return *k;
    // A literal in the statement is compared with every row: read it once.
    thread_local std::string last_text;
    thread_local QString last_format;
    thread_local DateKey last_key{2, 0};
    if (last_text.size() != static_cast<std::size_t>(n) || std::memcmp(last_text.data(), p, last_text.size()) != 0 ||
        last_format != format) {
        last_key = parsed_key(p, n, format);
        last_text.assign(p, static_cast<std::size_t>(n));
        last_format = format;
    }
    return last_key;
}

int date_collate(void* ctx, int na, const void* a, int nb, const void* b) {
    const QString& format = *static_cast<const QString*>(ctx);
    const char* pa = static_cast<const char*>(a);
    const char* pb = static_cast<const char*>(b);
    const DateKey ka = date_key(pa, na, format), kb = date_key(pb, nb, format);
    if (ka.kind != kb.kind) return ka.kind < kb.kind ? -1 : 1;
    if (ka.kind != 2) return sign(ka.value, kb.value);
    const int r = std::memcmp(pa, pb, static_cast<std::size_t>(std::min(na, nb)));
    return r != 0 ? r : sign(na, nb);
}

int kUpper = 1, kLower = 0;

void case_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QString s = QString::fromUtf8(text, sqlite3_value_bytes(argv[0]));
    const bool upper = *static_cast<int*>(sqlite3_user_data(ctx)) == kUpper;
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(ctx, out.constData(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// ---- what a statement may do ------------------------------------------------------------------

struct Authorization {
    bool writes = false;
    QStringList targets;
    bool denied = false;
};

int authorize(void* ctx, int action, const char* a1, const char*, const char*, const char*) {
    auto* auth = static_cast<Authorization*>(ctx);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
        const QString table = QString::fromUtf8(a1 ? a1 : "");
        if (!auth->writes || table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) break;
        if (!auth->targets.contains(table, Qt::CaseInsensitive)) auth->targets << table;
        return SQLITE_OK;
    }
    default:
        break;
    }
    auth->denied = true;
    return SQLITE_DENY;
}

// ---- columns ------------------------------------------------------------------------------------

QString column_type(const FieldDef& f) {
    switch (f.type) {
    case FieldType::Boolean: return QStringLiteral("BOOLEAN");
    case FieldType::SmallInt: return QStringLiteral("SMALLINT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::BigInt: return QStringLiteral("BIGINT");
    case FieldType::Float: return QStringLiteral("FLOAT");
    case FieldType::Double: return QStringLiteral("DOUBLE");
    // REAL affinity: a NUMERIC column would turn 5.0 into the integer 5 (and 5/2 into 2).
    case FieldType::Numeric: return QStringLiteral("NUMERIC_REAL(%1,%2)").arg(f.size).arg(f.scale);
    case FieldType::Char: return QStringLiteral("CHAR(%1) COLLATE %2").arg(f.size).arg(kTextCollation);
    case FieldType::VarChar: return QStringLiteral("VARCHAR(%1) COLLATE %2").arg(f.size).arg(kTextCollation);
    case FieldType::TextBlob: return QStringLiteral("TEXT COLLATE %1").arg(kTextCollation);
    // TEXT affinity keeps the ISO texts as they are.
    case FieldType::Date: return QStringLiteral("DATE_TEXT COLLATE %1").arg(kDateCollation);
    case FieldType::Time: return QStringLiteral("TIME_TEXT COLLATE %1").arg(kDateCollation);
    case FieldType::Timestamp: return QStringLiteral("TIMESTAMP_TEXT COLLATE %1").arg(kDateCollation);
    case FieldType::Blob: return QStringLiteral("BLOB");
    case FieldType::Unknown: break;
    }
    return {};
}

std::optional<FieldDef> declared_field(const char* decl) {
    if (!decl || !*decl) return std::nullopt;
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Z_]+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"));
    const auto m = re.match(QString::fromUtf8(decl).toUpper());
    if (!m.hasMatch()) return std::nullopt;
    const QString t = m.captured(1);
    FieldDef f;
    f.size = m.captured(2).toInt();
    f.scale = m.captured(3).toInt();
    if (t == "BOOLEAN") f.type = FieldType::Boolean;
    else if (t == "SMALLINT") f.type = FieldType::SmallInt;
    else if (t == "INTEGER") f.type = FieldType::Integer;
    else if (t == "BIGINT") f.type = FieldType::BigInt;
    else if (t == "FLOAT") f.type = FieldType::Float;
    else if (t == "DOUBLE") f.type = FieldType::Double;
    else if (t == "NUMERIC_REAL") f.type = FieldType::Numeric;
    else if (t == "CHAR") f.type = FieldType::Char;
    else if (t == "VARCHAR") f.type = FieldType::VarChar;
    else if (t == "TEXT") f.type = FieldType::TextBlob;
    else if (t == "DATE_TEXT") f.type = FieldType::Date;
    else if (t == "TIME_TEXT") f.type = FieldType::Time;
    else if (t == "TIMESTAMP_TEXT") f.type = FieldType::Timestamp;
    else if (t == "BLOB") f.type = FieldType::Blob;
    else return std::nullopt;
    if (f.type != FieldType::Numeric && !db::is_text_type(f.type)) f.size = f.scale = 0;
    return f;
}

// The ISO texts of iso_date, iso_time and iso_date_time, written without QDateTime::toString;
// false for what those would write otherwise (invalid values, years outside 1-9999).
char* put_digits(char* p, int v, int n) {
    for (int k = n - 1; k >= 0; --k, v /= 10) p[k] = static_cast<char>('0' + v % 10);
    return p + n;
}

bool put_iso_date(const QDate& d, char*& p) {
    if (!d.isValid()) return false;
    // Rows next to each other often share a day: its text is made once.
    thread_local qint64 last_day = std::numeric_limits<qint64>::min();
    thread_local char last_text[10];
    if (const qint64 day = d.toJulianDay(); day != last_day) {
        int y = 0, m = 0, dd = 0;
        d.getDate(&y, &m, &dd);
        if (y < 1 || y > 9999) return false;
        char* q = put_digits(last_text, y, 4);
        *q++ = '-';
        q = put_digits(q, m, 2);
        *q++ = '-';
        put_digits(q, dd, 2);
        last_day = day;
    }
    std::memcpy(p, last_text, sizeof last_text);
    p += sizeof last_text;
    return true;
}

bool put_iso_time(const QTime& t, char*& p) {
    if (!t.isValid()) return false;
    const int ms = t.msecsSinceStartOfDay();
    p = put_digits(p, ms / 3600000, 2);
    *p++ = ':';
    p = put_digits(p, ms / 60000 % 60, 2);
    *p++ = ':';
    p = put_digits(p, ms / 1000 % 60, 2);
    *p++ = '.';
    p = put_digits(p, ms % 1000, 3);
    return true;
}

bool bind_chars(sqlite3_stmt* st, int i, const char* p, std::size_t n) {
    return sqlite3_bind_text64(st, i, p, static_cast<sqlite3_uint64>(n), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

// A text as UTF-8 into `out`, reusing its room; ASCII is narrowed directly.
void utf8_into(const QString& s, std::string& out) {
    const qsizetype n = s.size();
    out.resize(static_cast<std::size_t>(n));
    const char16_t* c = QStringView(s).utf16();
    for (qsizetype k = 0; k < n; ++k) {
        if (c[k] >= 0x80) {
            const QByteArray u = s.toUtf8();
            out.assign(u.constData(), static_cast<std::size_t>(u.size()));
            return;
        }
        out[static_cast<std::size_t>(k)] = static_cast<char>(c[k]);
    }
}

bool bind_value(sqlite3_stmt* st, int i, const QVariant& v, FieldType type) {
    if (is_null_value(v)) return sqlite3_bind_null(st, i) == SQLITE_OK;
    auto bind_text = [&](const QString& s) {
        // ASCII goes byte for byte, without a QByteArray per value.
        char small[256];
        if (s.size() <= static_cast<qsizetype>(sizeof small)) {
            const QChar* c = s.constData();
            qsizetype k = 0;
            for (; k < s.size() && c[k].unicode() < 0x80; ++k) small[k] = static_cast<char>(c[k].unicode());
            if (k == s.size()) return bind_chars(st, i, small, static_cast<std::size_t>(k));
        }
        const QByteArray u = s.toUtf8();
        return bind_chars(st, i, u.constData(), static_cast<std::size_t>(u.size()));
    };
    auto bind_moment = [&](const QDate& d, const QTime* t) {
        char buf[32];
        char* p = buf;
        if (!put_iso_date(d, p)) return false;
        if (t) {
            *p++ = ' ';
            if (!put_iso_time(*t, p)) return false;
        }
        return bind_chars(st, i, buf, static_cast<std::size_t>(p - buf));
    };
    auto bind_clock = [&](const QTime& t) {
        char buf[16];
        char* p = buf;
        return put_iso_time(t, p) && bind_chars(st, i, buf, static_cast<std::size_t>(p - buf));
    };
    switch (v.typeId()) {
    case QMetaType::QString:
        return bind_text(*static_cast<const QString*>(v.constData()));
    case QMetaType::Double:
        return sqlite3_bind_double(st, i, *static_cast<const double*>(v.constData())) == SQLITE_OK;
    case QMetaType::Int:
        return sqlite3_bind_int64(st, i, *static_cast<const int*>(v.constData())) == SQLITE_OK;
    case QMetaType::LongLong:
        return sqlite3_bind_int64(st, i, *static_cast<const qlonglong*>(v.constData())) == SQLITE_OK;
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (type == FieldType::Timestamp) {
            const QTime midnight(0, 0);
            if (bind_moment(d, &midnight)) return true;
            return bind_text(iso_date_time(wall_clock(d, midnight)));
        }
        return bind_moment(d, nullptr) || bind_text(iso_date(d));
    }
    case QMetaType::QTime:
        return bind_clock(v.toTime()) || bind_text(iso_time(v.toTime()));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.isValid()) {
            const QDate d = dt.date();
            const QTime t = dt.time();
            if (type == FieldType::Date) return bind_moment(d, nullptr) || bind_text(iso_date(d));
            if (type == FieldType::Time) return bind_clock(t) || bind_text(iso_time(t));
            if (bind_moment(d, &t)) return true;
        }
        break;
    }
    default:
        break;
    }
    if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        return sqlite3_bind_double(st, i, v.toDouble()) == SQLITE_OK;
    if (is_integer_variant(v)) return sqlite3_bind_int64(st, i, v.toLongLong()) == SQLITE_OK;
    if (const ScaledDecimal* x = scaled_decimal_of(v)) return sqlite3_bind_double(st, i, x->to_double()) == SQLITE_OK;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(st, i, v.toBool() ? 1 : 0) == SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, i, v.toDouble()) == SQLITE_OK;
    case QMetaType::QDate:
        if (type == FieldType::Timestamp) return bind_text(iso_date_time(wall_clock(v.toDate())));
        return bind_text(iso_date(v.toDate()));
    case QMetaType::QTime:
        return bind_text(iso_time(v.toTime()));
    case QMetaType::QDateTime:
        if (type == FieldType::Date) return bind_text(iso_date(v.toDateTime().date()));
        if (type == FieldType::Time) return bind_text(iso_time(v.toDateTime().time()));
        return bind_text(iso_date_time(v.toDateTime()));
    case QMetaType::QByteArray:
        if (db::is_text_type(type)) return bind_text(QString::fromUtf8(v.toByteArray()));
        return sqlite3_bind_blob64(st, i, v.toByteArray().constData(),
                                   static_cast<sqlite3_uint64>(v.toByteArray().size()), SQLITE_TRANSIENT) == SQLITE_OK;
    default:
        return bind_text(v.toString());
    }
}

// A column value as SQLite holds it: qlonglong, double, QString, QByteArray or NULL.
QVariant raw_value(sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, col));
    case SQLITE_TEXT: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return QVariant(QString::fromUtf8(t, sqlite3_column_bytes(st, col)));
    }
    case SQLITE_BLOB: {
        const auto* b = static_cast<const char*>(sqlite3_column_blob(st, col));
        return QVariant(QByteArray(b, sqlite3_column_bytes(st, col)));
    }
    default:
        return {};
    }
}

// yyyy-MM-dd of a date, yyyy-MM-dd HH:mm:ss.zzz of a timestamp, HH:mm:ss.zzz of a time.
std::optional<QVariant> stored_iso(const char* p, qsizetype n, FieldType type) {
    const bool date = type == FieldType::Date && n == 10, stamp = type == FieldType::Timestamp && n == 23,
               clock = type == FieldType::Time && n == 12;
    if (!date && !stamp && !clock) return std::nullopt;
    const auto key = stored_key(p, static_cast<int>(n));
    if (!key) return std::nullopt;
    const QTime t = QTime::fromMSecsSinceStartOfDay(static_cast<int>(clock ? key->value : key->value % 86400000LL));
    if (clock) return QVariant(t);
    const QDate d = QDate::fromJulianDay(key->value / 86400000LL);
    return date ? QVariant(d) : QVariant(wall_clock(d, t));
}

std::optional<QVariant> stored_iso(const QString& s, FieldType type) {
    const qsizetype n = s.size();
    if (n != 10 && n != 12 && n != 23) return std::nullopt;
    char buf[24];
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = s.at(k).unicode();
        if (c >= 0x80) return std::nullopt;
        buf[k] = static_cast<char>(c);
    }
    return stored_iso(buf, n, type);
}

// A raw value into the stored form of `def`; texts of date fields are read in the
// caller's date format as well as in ISO form.
std::optional<QVariant> typed_value(const FieldDef& def, const QVariant& raw, const QString& date_format,
                                    TextFit fit, QString* error) {
    QVariant v = raw;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        // The ISO forms the tables hold, read without the general parser.
        if (const auto iso = stored_iso(s, def.type)) return coerce_value(def, *iso, fit, error);
        if (def.type == FieldType::Date) {
            if (const auto dt = parse_date_and_time(s, date_format)) v = QVariant(dt->date);
        } else if (def.type == FieldType::Timestamp) {
            if (const auto dt = parse_date_and_time(s, date_format)) v = QVariant(wall_clock(dt->date, dt->time));
        } else if (def.type == FieldType::Time) {
            if (const auto t = parse_time_text(s.trimmed())) v = QVariant(*t);
        }
    }
    return coerce_value(def, v, fit, error);
}

// UTF-8 into a QString; ASCII is widened directly.
QString text_of_utf8(const char* p, int n) {
    QString s(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(s.data());
    for (int k = 0; k < n; ++k) {
        const auto c = static_cast<unsigned char>(p[k]);
        if (c >= 0x80) return QString::fromUtf8(p, n);
        out[k] = c;
    }
    return s;
}

// The local timestamps of the datasets by the ISO text they were given to SQLite as: reading
// one back takes the dataset's own value instead of resolving the local time again, which
// asks the system's time zone each time.
// Keyed by the text itself (yyyy-MM-dd HH:mm:ss.zzz, one text per moment), which is compared
// as three words. An open-addressing table of its own: a cold query inserts the timestamps it
// reads and looks up every one it returns, where a node hash spends its time missing the cache.
class StampTexts {
public:
    static constexpr int kTextSize = 23;

    qsizetype size() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    void reserve(qsizetype n) {
        std::size_t want = 16;
        while (want < static_cast<std::size_t>(n) * 2) want <<= 1;
        if (want > keys_.size()) rehash(want);
    }
    // The text of kTextSize characters; a second value of the same text replaces the first.
    void insert(const char* text, const QDateTime& value) {
        if (static_cast<std::size_t>(count_ + 1) * 2 > keys_.size()) rehash(std::max<std::size_t>(16, keys_.size() * 2));
        const Key key = key_of(text);
        const std::size_t at = slot_of(key);
        if (!used_[at]) {
            keys_[at] = key;
            used_[at] = true;
            ++count_;
        }
        values_[at] = value;
    }
    const QDateTime* find(const char* text, int n) const {
        if (keys_.empty() || n != kTextSize) return nullptr;
        const std::size_t at = slot_of(key_of(text));
        return used_[at] ? &values_[at] : nullptr;
    }

private:
    struct Key {
        quint64 w[3];
        bool operator==(const Key& o) const { return w[0] == o.w[0] && w[1] == o.w[1] && w[2] == o.w[2]; }
    };
    static Key key_of(const char* text) {
        Key k{{0, 0, 0}};
        std::memcpy(k.w, text, kTextSize);
        return k;
    }
    // The key's slot, or the free slot where it would go.
    std::size_t slot_of(const Key& key) const {
        const std::size_t mask = keys_.size() - 1;
        const quint64 h = (key.w[0] * 0x9E3779B97F4A7C15ULL) ^ (key.w[1] * 0xC2B2AE3D27D4EB4FULL) ^
                          (key.w[2] * 0x165667B19E3779F9ULL);
        std::size_t at = static_cast<std::size_t>((h ^ (h >> 29)) >> 16) & mask;
        while (used_[at] && !(keys_[at] == key)) at = (at + 1) & mask;
        return at;
    }
    void rehash(std::size_t capacity) {
        std::vector<Key> keys(capacity);
        std::vector<QDateTime> values(capacity);
        std::vector<bool> used(capacity);
        std::swap(keys, keys_);
        std::swap(values, values_);
        std::swap(used, used_);
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (used[i]) {
                const std::size_t at = slot_of(keys[i]);
                keys_[at] = keys[i];
                used_[at] = true;
                values_[at] = std::move(values[i]);
            }
    }

    std::vector<Key> keys_;
    std::vector<QDateTime> values_;
    std::vector<bool> used_;
    qsizetype count_ = 0;
};

// The text a column gave last: a result ordered by a text gives the same one row after
// row, and those rows share one string instead of each making its own.
struct LastText {
    std::string bytes;
    QString text;
    bool valid = false;
};

// A column of the current result row straight into the stored form of `def`, as
// typed_value(raw_value(...)) would give it; false when the value does not fit.
bool column_value(sqlite3_stmt* st, int col, const FieldDef& def, const QString& date_format,
                  const StampTexts& stamps, LastText& last, QVariant& out) {
    // The value itself: one call into SQLite for it, and cheap ones for its parts.
    sqlite3_value* const value = sqlite3_column_value(st, col);
    const int kind = sqlite3_value_type(value);
    if (kind == SQLITE_NULL) {
        out = QVariant();
        return true;
    }
    switch (def.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
        if (kind == SQLITE_INTEGER) {
            const qint64 n = sqlite3_value_int64(value);
            if (def.type == FieldType::BigInt) {
                out = QVariant(qlonglong(n));
                return true;
            }
            const qint64 lo = def.type == FieldType::SmallInt ? -32768 : std::numeric_limits<qint32>::min();
            const qint64 hi = def.type == FieldType::SmallInt ? 32767 : std::numeric_limits<qint32>::max();
            if (n < lo || n > hi) return false;
            out = QVariant(int(n));
            return true;
        }
        break;
    case FieldType::Float:
    case FieldType::Double:
        if (kind == SQLITE_FLOAT || kind == SQLITE_INTEGER) {
            const double d = sqlite3_value_double(value);
            if (!std::isfinite(d)) return false;
            out = QVariant(d);
            return true;
        }
        break;
    case FieldType::Char:
    case FieldType::VarChar:
    case FieldType::TextBlob:
        if (kind == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(value));
            const int n = sqlite3_value_bytes(value);
            if (last.valid && last.bytes.size() == static_cast<std::size_t>(n) &&
                std::memcmp(last.bytes.data(), t, static_cast<std::size_t>(n)) == 0) {
                out = QVariant(last.text);
                return true;
            }
            QString s = text_of_utf8(t, n);
            if (def.type != FieldType::TextBlob && def.size > 0 && s.size() > def.size) return false;
            last.bytes.assign(t, static_cast<std::size_t>(n));
            last.text = s;
            last.valid = true;
            out = QVariant(std::move(s));
            return true;
        }
        break;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp:
        if (kind == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(value));
            const int n = sqlite3_value_bytes(value);
            if (def.type == FieldType::Timestamp) {
                if (const QDateTime* known = stamps.find(t, n)) {
                    out = QVariant(*known);
                    return true;
                }
            }
            if (auto v = stored_iso(t, n, def.type)) {
                out = std::move(*v);
                return true;
            }
        }
        break;
    default:
        break;
    }
    auto v = typed_value(def, raw_value(st, col), date_format, TextFit::Check, nullptr);
    if (!v) return false;
    out = std::move(*v);
    return true;
}

FieldDef inferred_field(const QString& name, const std::vector<Row>& rows, std::size_t col) {
    static const QRegularExpression iso_date_re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression iso_stamp_re(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?$"));
    bool any_text = false, any_int = false, any_real = false, any_blob = false;
    bool all_dates = true, all_stamps_or_dates = true, fits_int32 = true;
    int longest = 0;
    for (const Row& r : rows) {
        const QVariant& v = r[col];
        switch (v.typeId()) {
        case QMetaType::LongLong: {
            any_int = true;
            const qlonglong n = v.toLongLong();
            if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()) fits_int32 = false;
            longest = std::max(longest, static_cast<int>(QString::number(n).size()));
            break;
        }
        case QMetaType::Double:
            any_real = true;
            longest = std::max(longest, static_cast<int>(QString::number(v.toDouble(), 'g', 15).size()));
            break;
        case QMetaType::QString: {
            any_text = true;
            const QString s = v.toString();
            longest = std::max(longest, static_cast<int>(s.size()));
            const bool date = iso_date_re.match(s).hasMatch();
            if (!date) all_dates = false;
            if (!date && !iso_stamp_re.match(s).hasMatch()) all_stamps_or_dates = false;
            break;
        }
        case QMetaType::QByteArray:
            any_blob = true;
            break;
        default:
            break;
        }
    }
    FieldDef f;
    f.name = name;
    if (any_blob) f.type = FieldType::Blob;
    else if (any_text && !any_int && !any_real && all_dates) f.type = FieldType::Date;
    else if (any_text && !any_int && !any_real && all_stamps_or_dates) f.type = FieldType::Timestamp;
    else if (any_text || (!any_int && !any_real)) {
        f.type = FieldType::VarChar;
        f.size = std::max(1, longest);
    } else if (any_real) f.type = FieldType::Double;
    else f.type = fits_int32 ? FieldType::Integer : FieldType::BigInt;
    return f;
}

// The rows of a dataset into its table, the fields `columns` (indexes, in order) of each, with
// rowid = row + 1. Several rows go in one INSERT, whose values are bound in place: texts and
// timestamps are written into a buffer per value that stays until the rows are inserted, so
// SQLite need not copy them. The error text, if any.
std::optional<QString> copy_rows(sqlite3* db, const QString& table, const std::vector<FieldDef>& fields,
                                 const std::vector<std::size_t>& columns, const std::vector<Row>& rows,
                                 StampTexts& stamps) {
    const std::size_t ncol = columns.size();
    QStringList quoted;
    for (std::size_t c : columns) quoted << quote_name(fields[c].name);
    QString one_row = QStringLiteral("(?");
    for (std::size_t c = 1; c < ncol; ++c) one_row += QLatin1String(", ?");
    one_row += ')';
    const int limit = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    const std::size_t batch =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::max(limit, 1)) / ncol, 1, kRowsPerInsert);
    auto prepare = [&](std::size_t count, Statement& st) {
        QStringList values;
        for (std::size_t k = 0; k < count; ++k) values << one_row;
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                   .arg(quote_name(table), quoted.join(", "), values.join(", "));
        return sqlite3_prepare_v2(db, insert.toUtf8().constData(), -1, &st.s, nullptr) == SQLITE_OK;
    };
    Statement full, tail;
    std::vector<std::string> bytes(batch * ncol);
    const QVariant none;
    for (std::size_t c : columns)
        if (fields[c].type == FieldType::Timestamp)
            stamps.reserve(stamps.size() + static_cast<qsizetype>(rows.size()));
    for (std::size_t first = 0; first < rows.size(); first += batch) {
        const std::size_t count = std::min(batch, rows.size() - first);
        Statement& ins = count == batch ? full : tail;
        if (!ins.s && !prepare(count, ins)) return sqlite_message(db);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t r = first + k;
            const int base = static_cast<int>(k * ncol) + 1;
            for (std::size_t j = 0; j < ncol; ++j) {
                const std::size_t c = columns[j];
                const QVariant& v = c < rows[r].size() ? rows[r][c] : none;
                const int at = base + static_cast<int>(j);
                std::string& out = bytes[k * ncol + j];
                bool bound = false;
                // Numbers as bind_value() binds them, without its checks.
                const int kind = v.typeId();
                if (kind == QMetaType::Double || kind == QMetaType::Int || kind == QMetaType::LongLong) {
                    const int rc =
                        kind == QMetaType::Double
                            ? sqlite3_bind_double(ins.s, at, *static_cast<const double*>(v.constData()))
                            : sqlite3_bind_int64(ins.s, at,
                                                 kind == QMetaType::Int ? *static_cast<const int*>(v.constData())
                                                                        : *static_cast<const qlonglong*>(v.constData()));
                    if (rc != SQLITE_OK) return sqlite_message(db);
                    continue;
                }
                if (db::is_text_type(fields[c].type) && kind == QMetaType::QString) {
                    utf8_into(*static_cast<const QString*>(v.constData()), out);
                    bound = true;
                } else if (fields[c].type == FieldType::Timestamp && kind == QMetaType::QDateTime) {
                    const QDateTime& dt = *static_cast<const QDateTime*>(v.constData());
                    char buf[32];
                    char* p = buf;
                    const QDate d = dt.date();
                    if (dt.isValid() && dt.timeSpec() == Qt::LocalTime && put_iso_date(d, p)) {
                        *p++ = ' ';
                        const QTime t = dt.time();
                        put_iso_time(t, p);
                        out.assign(buf, p);
                        stamps.insert(buf, dt);
                        bound = true;
                    }
                }
                if (bound ? sqlite3_bind_text64(ins.s, at, out.data(), out.size(), SQLITE_STATIC, SQLITE_UTF8) !=
                                SQLITE_OK
                          : !bind_value(ins.s, at, v, fields[c].type))
                    return sqlite_message(db);
            }
        }
        if (sqlite3_step(ins.s) != SQLITE_DONE)
            return QStringLiteral("Tabele %1 ne morem napolniti: %2").arg(table, sqlite_message(db));
        sqlite3_reset(ins.s);
    }
    // A new table numbers its rows from 1 in the order they come.
    if (sqlite3_last_insert_rowid(db) != static_cast<sqlite3_int64>(rows.size()) && !rows.empty())
        return QStringLiteral("Tabele %1 ne morem napolniti: vrstice niso oštevilčene po vrsti").arg(table);
    return std::nullopt;
}

bool is_name_char(QChar c) {
    const char16_t u = c.unicode();
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$';
}

// The words, quoted names and other characters of a statement, without its comments; a
// quoted name as its text, marked; a text ('...') as "'", its contents in literal.
struct Token {
    QString text;
    bool quoted = false;
    QString literal;
};

std::vector<Token> tokens_of(const QString& sql) {
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const QChar close = c == '[' ? QChar(']') : c;
            QString text;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (sql[j] != close) {
                    text += sql[j];
                } else if (close != ']' && j + 1 < n && sql[j + 1] == close) {
                    text += close;
                    ++j;
                } else {
                    break;
                }
            }
            if (c == '\'') tokens.push_back({QStringLiteral("'"), false, text});
            else tokens.push_back({text, true});
            i = j + 1;
        } else if (is_name_char(c)) {
            qsizetype j = i;
            while (j < n && is_name_char(sql[j])) ++j;
            tokens.push_back({sql.mid(i, j - i), false});
            i = j;
        } else {
            if (!c.isSpace()) tokens.push_back({QString(c), false});
            ++i;
        }
    }
    return tokens;
}

// Every name a statement may refer to a column by, in upper case: its words and the texts
// of its quoted parts ('', "", ``, []), more than it uses but never fewer. None when it may
// reach columns without naming them: a * (also of a product), NATURAL JOIN, the schema
// tables.
std::optional<QSet<QString>> named_in(const QString& sql) {
    QSet<QString> names;
    for (const Token& t : tokens_of(sql)) {
        if (t.quoted) {
            names.insert(t.text.toUpper());
        } else if (t.text == QLatin1String("'")) {
            names.insert(t.literal.toUpper());
        } else if (t.text == QLatin1String("*")) {
            return std::nullopt;
        } else if (is_name_char(t.text.front())) {
            const QString word = t.text.toUpper();
            if (word == QLatin1String("NATURAL") || word.startsWith(QLatin1String("SQLITE_"))) return std::nullopt;
            names.insert(word);
        }
    }
    return names;
}

const QRegularExpression& alias_pattern() {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re;
}

// ---- the tables of a statement, kept while their datasets stay unchanged ------------------------

struct TableKey {
    quint64 identity;
    quint64 changes;
    QString name;
    std::vector<std::size_t> columns;  // the fields copied, ascending

    bool same_state(const TableKey& o) const {
        return identity == o.identity && changes == o.changes && name == o.name;
    }
};

// Kept tables of the same datasets in the same state; `all` asks that they hold every
// column `key` names.
bool same_tables(const std::vector<TableKey>& kept, const std::vector<TableKey>& key, bool all) {
    if (kept.size() != key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (!kept[i].same_state(key[i])) return false;
        if (all && !std::includes(kept[i].columns.begin(), kept[i].columns.end(), key[i].columns.begin(),
                                  key[i].columns.end()))
            return false;
    }
    return true;
}

// A dataset read in place by a table of the private database: its rows (set again by
// every statement that uses the table) and the fields of the table's columns.
struct LiveSource {
    const std::vector<Row>* rows = nullptr;
    std::vector<FieldDef> fields;
    std::vector<std::size_t> columns;  // the dataset's field of each column
    StampTexts* stamps = nullptr;      // the local timestamps read go here
    const QString* date_format = nullptr;  // what the date collation reads
    bool refused = false;              // a value read needs the copy: the statement runs again on it
    // The row orders made for the ORDER BY terms the table gave in order, newest last; the
    // table is kept only while its dataset is unchanged, and they with it.
    std::vector<std::pair<std::string, std::shared_ptr<const std::vector<std::size_t>>>> orders;
};

// A private database holding one table per dataset of a statement.
struct Tables {
    Database db;
    QString date_format;        // what the date collation reads
    StampTexts stamps;
    std::vector<TableKey> key;  // empty: not to be kept
    std::size_t bytes = 0;
    std::vector<LiveSource> live;  // not empty: the tables read the datasets in place
};

constexpr std::size_t kKeptDatabases = 4;
constexpr std::size_t kKeptBytes = std::size_t(64) << 20;  // about 600,000 rows of six fields

std::size_t memory_of(sqlite3* db) {
    int used = 0, high = 0;
    if (sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &used, &high, 0) != SQLITE_OK) return kKeptBytes;
    return static_cast<std::size_t>(used);
}

class TableStore {
public:
    // The database kept for these tables holding at least the columns the key names, taken
    // out of the store; kept copies of an older state of the same datasets are dropped on the
    // way. So is one of the same state with fewer columns, whose columns are added to the key,
    // so that the copy made instead serves both.
    std::unique_ptr<Tables> take(std::vector<TableKey>& key) {
        std::unique_ptr<Tables> found;
        std::vector<std::unique_ptr<Tables>> stale;
        {
            std::lock_guard lock(mutex_);
            for (auto it = kept_.begin(); it != kept_.end();) {
                if (!found && same_tables((*it)->key, key, true)) {
                    found = std::move(*it);
                    it = kept_.erase(it);
                } else if (same_tables((*it)->key, key, false)) {
                    for (std::size_t i = 0; i < key.size(); ++i) {
                        std::vector<std::size_t> both;
                        std::set_union(key[i].columns.begin(), key[i].columns.end(), (*it)->key[i].columns.begin(),
                                       (*it)->key[i].columns.end(), std::back_inserter(both));
                        key[i].columns = std::move(both);
                    }
                    stale.push_back(std::move(*it));
                    it = kept_.erase(it);
                } else if (outdated(**it, key)) {
                    stale.push_back(std::move(*it));
                    it = kept_.erase(it);
                } else {
                    ++it;
                }
            }
            size_ = kept_.size();
        }
        return found;
    }

    // Keeps the database as the newest; the oldest go beyond the limits.
    void put(std::unique_ptr<Tables> tables) {
        tables->bytes = memory_of(tables->db.h) + static_cast<std::size_t>(tables->stamps.size()) * 32;
        for (const LiveSource& live : tables->live)
            for (const auto& kept : live.orders) tables->bytes += kept.second->size() * sizeof(std::size_t);
        if (tables->bytes > kKeptBytes) return;
        std::vector<std::unique_ptr<Tables>> dropped;
        std::lock_guard lock(mutex_);
        kept_.push_back(std::move(tables));
        std::size_t total = 0;
        for (const auto& t : kept_) total += t->bytes;
        while (kept_.size() > kKeptDatabases || total > kKeptBytes) {
            total -= kept_.front()->bytes;
            dropped.push_back(std::move(kept_.front()));
            kept_.erase(kept_.begin());
        }
        size_ = kept_.size();
    }

    void forget(quint64 identity) {
        if (size_ == 0) return;
        std::vector<std::unique_ptr<Tables>> dropped;
        std::lock_guard lock(mutex_);
        for (auto it = kept_.begin(); it != kept_.end();) {
            const bool has = std::any_of((*it)->key.begin(), (*it)->key.end(),
                                         [identity](const TableKey& k) { return k.identity == identity; });
            if (has) {
                dropped.push_back(std::move(*it));
                it = kept_.erase(it);
            } else {
                ++it;
            }
        }
        size_ = kept_.size();
    }

private:
    static bool outdated(const Tables& kept, const std::vector<TableKey>& key) {
        for (const TableKey& k : kept.key)
            for (const TableKey& now : key)
                if (k.identity == now.identity && k.changes != now.changes) return true;
        return false;
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Tables>> kept_;  // oldest first
    std::atomic<std::size_t> size_{0};
};

// Never destroyed: datasets of static lifetime may go after it.
TableStore& table_store() {
    static TableStore* store = new TableStore;
    return *store;
}

// Gives the tables back to the store when the statement is done, if their datasets are
// still as they were (the result may be one of them).
class KeepTables {
public:
    KeepTables(std::unique_ptr<Tables>& tables, const std::vector<MemDataset*>& inputs)
        : tables_(tables), inputs_(inputs) {}
    KeepTables(const KeepTables&) = delete;
    KeepTables& operator=(const KeepTables&) = delete;
    ~KeepTables() {
        if (!tables_ || tables_->key.empty() || tables_->key.size() != inputs_.size()) return;
        for (std::size_t i = 0; i < inputs_.size(); ++i)
            if (inputs_[i]->identity() != tables_->key[i].identity || inputs_[i]->change_count() != tables_->key[i].changes)
                return;
        table_store().put(std::move(tables_));
    }

private:
    std::unique_ptr<Tables>& tables_;
    const std::vector<MemDataset*>& inputs_;
};

// ---- datasets read in place ---------------------------------------------------------------------
// A query over one dataset that names it once reads its rows where they are, through a virtual
// table, instead of copying them. Each value is given as the copied table would hold it: as
// copy_rows() binds it, with the column's affinity already making no difference. When the query
// reads a value the affinity would change, it stops and runs again on the copied table; a value
// it never reads cannot change its result.

enum class Affinity { Integer, Real, Numeric, Text, Blob };

Affinity affinity_of(FieldType type) {
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: return Affinity::Integer;
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Numeric: return Affinity::Real;
    case FieldType::Boolean: return Affinity::Numeric;
    case FieldType::Char:
    case FieldType::VarChar:
    case FieldType::TextBlob:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp: return Affinity::Text;
    case FieldType::Blob:
    case FieldType::Unknown: break;
    }
    return Affinity::Blob;
}

// A value as SQLite sees it, for ordering rows: NULL, a number or a text (its bytes given
// beside it; then `integer` becomes its rank among the column's texts).
struct SortCell {
    enum Class { Null, Integer, Real, Text } cls = Null;
    qint64 integer = 0;
    double real = 0;
};

// Where live_value() gives its value: the result of a column, or a sort cell.
struct ValueSink {
    sqlite3_context* ctx = nullptr;
    SortCell* cell = nullptr;
    std::string* cell_text = nullptr;

    void null() {
        if (ctx) sqlite3_result_null(ctx);
        else cell->cls = SortCell::Null;
    }
    void integer(qint64 n) {
        if (ctx) sqlite3_result_int64(ctx, n);
        else *cell = {SortCell::Integer, n, 0};
    }
    void real(double d) {
        if (ctx) sqlite3_result_double(ctx, d);
        else *cell = {SortCell::Real, 0, d};
    }
    // p[n] is 0. SQLite is told so when the text holds no other 0: a value it returns as it
    // came would otherwise be reallocated to add one.
    void text(const char* p, std::size_t n) {
        if (ctx) {
            if (std::memchr(p, 0, n) == nullptr) sqlite3_result_text(ctx, p, -1, SQLITE_TRANSIENT);
            else sqlite3_result_text64(ctx, p, static_cast<sqlite3_uint64>(n), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
            cell->cls = SortCell::Text;
            cell_text->assign(p, n);
        }
    }
};

// The value a copied column of `type` holds for `v`, into `out` (timestamps of local time into
// `stamps` when given); false when it cannot be given without the copy.
bool live_value(const QVariant& v, FieldType type, ValueSink out, StampTexts* stamps, std::string& text) {
    const Affinity aff = affinity_of(type);
    const bool as_text = aff == Affinity::Text || aff == Affinity::Blob;
    auto give_text = [&](const char* p, std::size_t n) {
        if (!as_text) return false;
        out.text(p, n);
        return true;
    };
    auto give_moment = [&](const QDate& d, const QTime* t) {
        char buf[32];
        char* p = buf;
        if (!put_iso_date(d, p)) return false;
        if (t) {
            *p++ = ' ';
            if (!put_iso_time(*t, p)) return false;
        }
        *p = 0;
        return give_text(buf, static_cast<std::size_t>(p - buf));
    };
    auto give_int = [&](qint64 n) {
        if (aff == Affinity::Text) return false;
        if (aff == Affinity::Real) out.real(static_cast<double>(n));
        else out.integer(n);
        return true;
    };
    const int kind = v.typeId();
    switch (kind) {
    case QMetaType::Double: {
        const double d = *static_cast<const double*>(v.constData());
        if (std::isnan(d)) {  // bound as NULL
            out.null();
            return true;
        }
        if (aff != Affinity::Real && aff != Affinity::Blob) return false;
        out.real(d);
        return true;
    }
    case QMetaType::Int: return give_int(*static_cast<const int*>(v.constData()));
    case QMetaType::LongLong: return give_int(*static_cast<const qlonglong*>(v.constData()));
    default: break;
    }
    if (db::is_text_type(type) && kind == QMetaType::QString) {
        utf8_into(*static_cast<const QString*>(v.constData()), text);
        return give_text(text.data(), text.size());
    }
    if (type == FieldType::Timestamp && kind == QMetaType::QDateTime) {
        const QDateTime& dt = *static_cast<const QDateTime*>(v.constData());
        if (dt.isValid()) {
            const QDate d = dt.date();
            const QTime t = dt.time();
            char buf[32];
            char* p = buf;
            if (!put_iso_date(d, p)) return false;
            *p++ = ' ';
            if (!put_iso_time(t, p)) return false;
            *p = 0;
            if (stamps && dt.timeSpec() == Qt::LocalTime) stamps->insert(buf, dt);
            return give_text(buf, static_cast<std::size_t>(p - buf));
        }
    }
    if (is_null_value(v)) {
        out.null();
        return true;
    }
    switch (kind) {
    case QMetaType::QString:
        if (!as_text) return false;
        utf8_into(*static_cast<const QString*>(v.constData()), text);
        return give_text(text.data(), text.size());
    case QMetaType::QDate: {
        const QTime midnight(0, 0);
        return give_moment(v.toDate(), type == FieldType::Timestamp ? &midnight : nullptr);
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        char buf[16];
        char* p = buf;
        if (!t.isValid() || !put_iso_time(t, p)) return false;
        *p = 0;
        return give_text(buf, static_cast<std::size_t>(p - buf));
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid() || (type != FieldType::Date && type != FieldType::Time)) return false;
        if (type == FieldType::Date) return give_moment(dt.date(), nullptr);
        const QTime t = dt.time();
        char buf[16];
        char* p = buf;
        if (!put_iso_time(t, p)) return false;
        *p = 0;
        return give_text(buf, static_cast<std::size_t>(p - buf));
    }
    case QMetaType::Bool:
        return give_int(v.toBool() ? 1 : 0);
    default:
        return false;
    }
}

struct LiveTable {
    sqlite3_vtab base{};
    LiveSource* source = nullptr;
};

struct LiveCursor {
    sqlite3_vtab_cursor base{};
    std::size_t pos = 0;  // of the scan
    std::size_t row = 0;  // of the dataset
    std::shared_ptr<const std::vector<std::size_t>> order;  // of the rows; none: as they are
    std::string text;
};

bool sortable(FieldType type) { return type != FieldType::Blob && type != FieldType::Unknown; }

int compare_cells(const SortCell& a, const SortCell& b) {
    auto group = [](SortCell::Class c) { return c == SortCell::Null ? 0 : (c == SortCell::Text ? 2 : 1); };
    if (group(a.cls) != group(b.cls)) return group(a.cls) < group(b.cls) ? -1 : 1;
    if (a.cls == SortCell::Null) return 0;
    if (a.cls == SortCell::Text || (a.cls == SortCell::Integer && b.cls == SortCell::Integer))
        return sign(a.integer, b.integer);
    const long double x = a.cls == SortCell::Real ? a.real : static_cast<long double>(a.integer);
    const long double y = b.cls == SortCell::Real ? b.real : static_cast<long double>(b.integer);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The rows in the order of `order_key` ("column" and "a" or "d" per term, -1 the rowid), as SQLite's
// sorter gives them from the copied table: by the values the columns give, texts and dates in
// their columns' collations, rows of equal terms in their own order. None when a value of a
// term cannot be given in place.
std::shared_ptr<const std::vector<std::size_t>> ordered_rows(LiveSource& source, const std::string& order_key) {
    for (const auto& [terms, order] : source.orders)
        if (terms == order_key) return order;
    struct Term {
        int col = -1;
        bool desc = false;
        std::vector<SortCell> cells;
    };
    std::vector<Term> terms;
    for (const QByteArray& t : QByteArray::fromStdString(order_key).split(',')) {
        if (t.size() < 2) continue;
        bool ok = false;
        const int col = t.left(t.size() - 1).toInt(&ok);
        if (!ok || col >= static_cast<int>(source.fields.size())) return nullptr;
        terms.push_back({col, t.endsWith('d'), {}});
    }
    const std::vector<Row>& rows = *source.rows;
    const std::size_t n = rows.size();
    if (n >= std::numeric_limits<quint32>::max()) return nullptr;
    static const QVariant none;
    std::string text, scratch;
    for (Term& term : terms) {
        if (term.col < 0) continue;
        const auto j = static_cast<std::size_t>(term.col);
        const FieldType type = source.fields[j].type;
        const std::size_t field = source.columns[j];
        // Texts are ranked: each distinct one once in the collation, equal ones alike.
        std::unordered_map<std::string, qint64> distinct;
        std::vector<const std::string*> texts;
        term.cells.resize(n);
        for (std::size_t r = 0; r < n; ++r) {
            SortCell& cell = term.cells[r];
            if (!live_value(field < rows[r].size() ? rows[r][field] : none, type, ValueSink{nullptr, &cell, &text},
                            nullptr, scratch))
                return nullptr;
            if (cell.cls == SortCell::Text) {
                const auto [it, added] = distinct.try_emplace(text, static_cast<qint64>(texts.size()));
                if (added) texts.push_back(&it->first);
                cell.integer = it->second;
            }
        }
        if (texts.empty()) continue;
        const bool dates = type == FieldType::Date || type == FieldType::Time || type == FieldType::Timestamp;
        auto collate = [&](qint64 a, qint64 b) {
            const std::string& x = *texts[static_cast<std::size_t>(a)];
            const std::string& y = *texts[static_cast<std::size_t>(b)];
            const int nx = static_cast<int>(x.size()), ny = static_cast<int>(y.size());
            return dates ? date_collate(const_cast<QString*>(source.date_format), nx, x.data(), ny, y.data())
                         : text_collate(nullptr, nx, x.data(), ny, y.data());
        };
        std::vector<qint64> by(texts.size());
        std::iota(by.begin(), by.end(), 0);
        std::sort(by.begin(), by.end(), [&](qint64 a, qint64 b) { return collate(a, b) < 0; });
        std::vector<qint64> rank(texts.size());
        for (std::size_t k = 0; k < by.size(); ++k)
            rank[static_cast<std::size_t>(by[k])] =
                k > 0 && collate(by[k - 1], by[k]) == 0 ? rank[static_cast<std::size_t>(by[k - 1])]
                                                        : static_cast<qint64>(k);
        for (SortCell& cell : term.cells)
            if (cell.cls == SortCell::Text) cell.integer = rank[static_cast<std::size_t>(cell.integer)];
    }
    // Each term as a number per row that orders as its values do (descending ones reversed);
    // rows of equal numbers keep their own order.
    std::vector<std::vector<quint32>> ordinals(terms.size());
    for (std::size_t t = 0; t < terms.size(); ++t) {
        std::vector<quint32>& ord = ordinals[t];
        ord.resize(n);
        const Term& term = terms[t];
        if (term.col < 0) {
            std::iota(ord.begin(), ord.end(), quint32(0));
        } else if (std::all_of(term.cells.begin(), term.cells.end(), [](const SortCell& c) {
                       return c.cls == SortCell::Null || c.cls == SortCell::Text;
                   })) {
            for (std::size_t r = 0; r < n; ++r)
                ord[r] = term.cells[r].cls == SortCell::Null ? 0 : static_cast<quint32>(term.cells[r].integer) + 1;
        } else {
            std::vector<quint32> by(n);
            std::iota(by.begin(), by.end(), quint32(0));
            std::sort(by.begin(), by.end(),
                      [&](quint32 a, quint32 b) { return compare_cells(term.cells[a], term.cells[b]) < 0; });
            for (std::size_t k = 0; k < n; ++k) {
                const bool tie = k > 0 && compare_cells(term.cells[by[k - 1]], term.cells[by[k]]) == 0;
                ord[by[k]] = tie ? ord[by[k - 1]] : static_cast<quint32>(k);
            }
        }
        if (term.desc) {
            const quint32 top = n ? *std::max_element(ord.begin(), ord.end()) : 0;
            for (quint32& o : ord) o = top - o;
        }
    }
    auto order = std::make_shared<std::vector<std::size_t>>(n);
    if (terms.size() <= 2) {
        // One key of both terms and the row: a plain sort of numbers.
        std::vector<std::pair<quint64, quint32>> keyed(n);
        for (std::size_t r = 0; r < n; ++r) {
            const quint64 hi = terms.empty() ? 0 : ordinals[0][r];
            const quint64 lo = terms.size() < 2 ? 0 : ordinals[1][r];
            keyed[r] = {hi << 32 | lo, static_cast<quint32>(r)};
        }
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t k = 0; k < n; ++k) (*order)[k] = keyed[k].second;
    } else {
        std::iota(order->begin(), order->end(), std::size_t(0));
        std::sort(order->begin(), order->end(), [&](std::size_t a, std::size_t b) {
            for (const std::vector<quint32>& ord : ordinals)
                if (ord[a] != ord[b]) return ord[a] < ord[b];
            return a < b;
        });
    }
    constexpr std::size_t kKeptOrders = 4;
    if (source.orders.size() >= kKeptOrders) source.orders.erase(source.orders.begin());
    source.orders.emplace_back(order_key, order);
    return order;
}

// CREATE VIRTUAL TABLE t USING zeter_rows(n): the table of source n, with the columns of
// the copied table.
int live_connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
    auto* tables = static_cast<Tables*>(aux);
    bool ok = argc == 4;
    const std::size_t n = ok ? QByteArray(argv[3]).toULongLong(&ok) : 0;
    if (!ok || n >= tables->live.size()) {
        *err = sqlite3_mprintf("%s", "unknown source");
        return SQLITE_ERROR;
    }
    LiveSource& source = tables->live[n];
    QStringList cols;
    for (const FieldDef& f : source.fields) cols << (quote_name(f.name) + ' ' + column_type(f)).trimmed();
    const QByteArray decl = QStringLiteral("CREATE TABLE x (%1)").arg(cols.join(", ")).toUtf8();
    if (const int rc = sqlite3_declare_vtab(db, decl.constData()); rc != SQLITE_OK) return rc;
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    auto* table = new LiveTable;
    table->source = &source;
    *out = &table->base;
    return SQLITE_OK;
}

int live_disconnect(sqlite3_vtab* table) {
    delete reinterpret_cast<LiveTable*>(table);
    return SQLITE_OK;
}

// A condition that usually leaves few rows, which SQLite sorts sooner than all are ordered.
bool selective(const sqlite3_index_info& info) {
    for (int i = 0; i < info.nConstraint; ++i) {
        if (!info.aConstraint[i].usable) continue;
        switch (info.aConstraint[i].op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
        case SQLITE_INDEX_CONSTRAINT_IS:
        case SQLITE_INDEX_CONSTRAINT_ISNULL:
        case SQLITE_INDEX_CONSTRAINT_LIKE:
        case SQLITE_INDEX_CONSTRAINT_GLOB:
        case SQLITE_INDEX_CONSTRAINT_REGEXP:
        case SQLITE_INDEX_CONSTRAINT_MATCH:
            return true;
        default:
            break;
        }
    }
    return false;
}

// A full scan, as of the copied table without an index: in the order of the rows, or in that
// of the ORDER BY when it names only the table's columns (in their own collations, which SQLite
// checks), is no grouping and no condition is selective, so that SQLite need not sort.
int live_best_index(sqlite3_vtab* table, sqlite3_index_info* info) {
    const LiveSource& source = *reinterpret_cast<LiveTable*>(table)->source;
    const auto n = static_cast<double>(source.rows->size());
    info->estimatedCost = std::max(1.0, n);
    info->estimatedRows = static_cast<sqlite3_int64>(std::max(1.0, n));
    if (info->nOrderBy > 0 && sqlite3_vtab_distinct(info) == 0 && !selective(*info)) {
        std::string order_key;
        for (int i = 0; i < info->nOrderBy; ++i) {
            const int col = info->aOrderBy[i].iColumn;
            if (col >= static_cast<int>(source.fields.size()) ||
                (col >= 0 && !sortable(source.fields[static_cast<std::size_t>(col)].type)))
                return SQLITE_OK;
            order_key += std::to_string(std::max(col, -1)) + (info->aOrderBy[i].desc ? "d," : "a,");
        }
        info->idxNum = 1;
        info->idxStr = sqlite3_mprintf("%s", order_key.c_str());
        info->needToFreeIdxStr = 1;
        info->orderByConsumed = 1;
    }
    return SQLITE_OK;
}

int live_open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = &(new LiveCursor)->base;
    return SQLITE_OK;
}

int live_close(sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<LiveCursor*>(cursor);
    return SQLITE_OK;
}

void live_place(LiveCursor* c, std::size_t count) {
    c->row = c->order && c->pos < count ? (*c->order)[c->pos] : c->pos;
}

int live_filter(sqlite3_vtab_cursor* cursor, int idx, const char* order_key, int, sqlite3_value**) {
    auto* c = reinterpret_cast<LiveCursor*>(cursor);
    LiveSource& source = *reinterpret_cast<LiveTable*>(cursor->pVtab)->source;
    c->pos = 0;
    c->order.reset();
    if (idx == 1 && order_key) {
        c->order = ordered_rows(source, order_key);
        if (!c->order) {
            source.refused = true;
            sqlite3_free(cursor->pVtab->zErrMsg);
            cursor->pVtab->zErrMsg = sqlite3_mprintf("%s", "value not readable in place");
            return SQLITE_ERROR;
        }
    }
    live_place(c, source.rows->size());
    return SQLITE_OK;
}

int live_next(sqlite3_vtab_cursor* cursor) {
    auto* c = reinterpret_cast<LiveCursor*>(cursor);
    ++c->pos;
    live_place(c, reinterpret_cast<LiveTable*>(cursor->pVtab)->source->rows->size());
    return SQLITE_OK;
}

int live_eof(sqlite3_vtab_cursor* cursor) {
    auto* c = reinterpret_cast<LiveCursor*>(cursor);
    return c->pos >= reinterpret_cast<LiveTable*>(cursor->pVtab)->source->rows->size() ? 1 : 0;
}

int live_column(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int col) {
    auto* c = reinterpret_cast<LiveCursor*>(cursor);
    LiveSource& source = *reinterpret_cast<LiveTable*>(cursor->pVtab)->source;
    const auto j = static_cast<std::size_t>(col);
    const Row& row = (*source.rows)[c->row];
    const std::size_t field = source.columns[j];
    static const QVariant none;
    if (!live_value(field < row.size() ? row[field] : none, source.fields[j].type, ValueSink{ctx}, source.stamps,
                    c->text)) {
        source.refused = true;
        sqlite3_result_error(ctx, "value not readable in place", -1);
    }
    return SQLITE_OK;
}

int live_rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<LiveCursor*>(cursor)->row) + 1;
    return SQLITE_OK;
}

const sqlite3_module kLiveModule = {
    0,            live_connect, live_connect, live_best_index, live_disconnect, live_disconnect,
    live_open,    live_close,   live_filter,  live_next,       live_eof,        live_column,
    live_rowid,   nullptr,      nullptr,      nullptr,         nullptr,         nullptr,
    nullptr,      nullptr,      nullptr,      nullptr,         nullptr,         nullptr,
};

bool is_word(const Token& t, const char* word) {
    return !t.quoted && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// A query the table read in place serves as the copy would: it scans the table once and
// alone, with the plan of the copy. That is one FROM naming the table alone (with an alias
// at most), the table named nowhere else, and no common table expressions, VALUES or the
// schema tables.
bool readable_in_place(const QString& sql, const QString& table) {
    const std::vector<Token> tokens = tokens_of(sql);
    std::size_t from = tokens.size();
    int named = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.text.compare(table, Qt::CaseInsensitive) == 0) ++named;
        if (t.text.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) return false;
        for (const char* w : {"WITH", "VALUES", "JOIN", "NATURAL"})
            if (is_word(t, w)) return false;
        if (is_word(t, "FROM")) {
            if (from < tokens.size()) return false;
            from = i;
        }
    }
    if (named != 1 || from + 1 >= tokens.size() || tokens[from + 1].text.compare(table, Qt::CaseInsensitive) != 0)
        return false;
    static const char* const ends[] = {"WHERE", "GROUP", "HAVING", "WINDOW", "ORDER", "LIMIT", "UNION", "EXCEPT",
                                       "INTERSECT"};
    auto ends_from = [&](const Token& t) {
        if (!t.quoted && (t.text == ")" || t.text == ";")) return true;
        return std::any_of(std::begin(ends), std::end(ends), [&](const char* w) { return is_word(t, w); });
    };
    std::size_t i = from + 2;
    if (i < tokens.size() && is_word(tokens[i], "AS")) ++i;
    if (i < tokens.size() && !ends_from(tokens[i]) && (tokens[i].quoted || is_name_char(tokens[i].text.front()))) ++i;
    return i == tokens.size() || ends_from(tokens[i]);
}

}  // namespace

void forget_sql_tables(quint64 identity) { table_store().forget(identity); }

// ---- SqlOverDatasets ------------------------------------------------------------------------

SqlOverDatasets::SqlOverDatasets() = default;
SqlOverDatasets::~SqlOverDatasets() = default;

void SqlOverDatasets::add_dataset(db::Dataset& dataset, const QString& alias) {
    inputs_.push_back({&dataset, alias});
}

bool SqlOverDatasets::set_datasets(const std::vector<db::Dataset*>& datasets, const QStringList& aliases) {
    if (!aliases.isEmpty() && aliases.size() != static_cast<int>(datasets.size()))
        return fail(QStringLiteral("Neujemanje števila DataSet-ov in Alias-ov"), {});
    inputs_.clear();
    for (std::size_t i = 0; i < datasets.size(); ++i)
        inputs_.push_back({datasets[i], aliases.isEmpty() ? QString() : aliases[static_cast<int>(i)]});
    return true;
}

void SqlOverDatasets::clear_datasets() { inputs_.clear(); }

bool SqlOverDatasets::fail(const QString& message, const QString& sql) {
    error_message_ = message;
    error_ = sql.trimmed().isEmpty() ? message : message + '\n' + sql;
    return false;
}

bool SqlOverDatasets::open(const QString& sql, MemDataset& result, const QVariantList& params) {
    return run(sql, &result, params);
}

bool SqlOverDatasets::execute(const QString& sql, const QVariantList& params) { return run(sql, nullptr, params); }

bool SqlOverDatasets::run(const QString& sql, MemDataset* result, const QVariantList& params) {
    rows_affected_ = 0;
    error_.clear();
    error_message_.clear();
    // The result is replaced only at the end: it may be one of the inputs.
    in_place_refused_ = false;
    bool ok = run_statement(sql, result, params, true);
    if (!ok && in_place_refused_) {
        error_.clear();
        error_message_.clear();
        ok = run_statement(sql, result, params, false);
    }
    if (!ok && result) result->clear_field_defs();
    return ok;
}

namespace {

// A step's failure: the message; nullopt when the step went well.
using StepError = std::optional<QString>;

// One statement's run: its tables and what the steps before found for those after.
struct StatementRun {
    std::vector<db::Dataset*> datasets;
    std::vector<QString> names;  // the table of each dataset
    QString sql;                 // as it runs: date literals rewritten, joins made left
    std::vector<std::vector<std::size_t>> columns;  // the fields copied of each dataset
    std::vector<TableKey> key;   // the memory datasets' state; empty when not to be kept
    std::vector<MemDataset*> mem_inputs;
    std::unique_ptr<Tables> tables;
    bool kept = false;      // the tables came from the store
    bool in_place = false;  // the one dataset is read in place
};

// Names: plain SQL names, each once. As a dataset's cursor would, the statement first
// posts a pending edit.
StepError name_input(db::Dataset* dataset, const QString& alias, StatementRun& run) {
    auto* mem = dynamic_cast<MemDataset*>(dataset);
    QString name = alias.trimmed();
    if (name.isEmpty() && mem) name = mem->name().trimmed();
    if (!dataset) return QStringLiteral("Tabela %1 ne obstaja").arg(name);
    if (name.isEmpty()) return QStringLiteral("Tabela št. %1 nima imena (alias)").arg(run.names.size() + 1);
    if (!alias_pattern().match(name).hasMatch() || name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return QStringLiteral("Neveljavno ime tabele (alias) \"%1\": dovoljene so črke, številke, _ in $, "
                              "na začetku črka ali _")
            .arg(name);
    for (const QString& other : run.names)
        if (other.compare(name, Qt::CaseInsensitive) == 0) return QStringLiteral("Ime tabele (alias) %1 je podvojeno").arg(name);
    if (dataset->field_count() == 0) return QStringLiteral("Tabela %1 nima polj").arg(name);
    if (mem && !mem->check_browse_mode()) return mem->last_error();
    run.datasets.push_back(dataset);
    run.names.push_back(name);
    return std::nullopt;
}

StepError rewrite_statement(const QString& sql, const SqlOptions& options, StatementRun& run) {
    QString rewrite_error;
    auto prepared_sql = rewrite_date_literals(sql, options.date_format, &rewrite_error);
    if (!prepared_sql) return rewrite_error;
    if (options.include_all) prepared_sql = make_inner_joins_left(*prepared_sql);
    if (is_blank_sql(*prepared_sql)) return QStringLiteral("Prazen SQL stavek");
    run.sql = *prepared_sql;
    return std::nullopt;
}

// A query copies only the fields it names; a change statement writes every one back.
void choose_columns(bool query, StatementRun& run) {
    const std::optional<QSet<QString>> named = query ? named_in(run.sql) : std::nullopt;
    run.columns.assign(run.datasets.size(), {});
    for (std::size_t i = 0; i < run.datasets.size(); ++i) {
        const std::vector<FieldDef>& fields = run.datasets[i]->field_defs();
        for (std::size_t c = 0; c < fields.size(); ++c)
            if (!named || named->contains(fields[c].name.toUpper())) run.columns[i].push_back(c);
        if (run.columns[i].empty()) run.columns[i].push_back(0);  // a table has at least one column
    }
}

// The table-reuse rule. A query over memory datasets that have not changed since the last
// one over them finds their tables kept, with at least the columns it needs (the key then
// names the columns the kept tables hold); a change statement always copies afresh. Tables
// kept as read in place serve only a statement that reads in place, and the reverse.
void take_kept_tables(bool query, bool in_place_allowed, StatementRun& run) {
    if (query) {
        for (std::size_t i = 0; i < run.datasets.size(); ++i) {
            auto* mem = dynamic_cast<MemDataset*>(run.datasets[i]);
            if (!mem) {
                run.key.clear();
                run.mem_inputs.clear();
                break;
            }
            run.key.push_back({mem->identity(), mem->change_count(), run.names[i], run.columns[i]});
            run.mem_inputs.push_back(mem);
        }
    }
    run.tables = run.key.empty() ? nullptr : table_store().take(run.key);
    for (std::size_t i = 0; i < run.key.size(); ++i) run.columns[i] = run.key[i].columns;
    run.in_place = in_place_allowed && run.key.size() == 1 && readable_in_place(run.sql, run.names[0]);
    if (run.tables && !run.tables->live.empty() && !run.in_place) run.tables.reset();  // this one needs the copy
    run.kept = run.tables != nullptr;
    if (!run.tables) run.tables = std::make_unique<Tables>();
}

// The rows a table read in place reads: set again for every statement, kept tables too.
void attach_live_rows(const SqlOptions& options, StatementRun& run) {
    Tables& tables = *run.tables;
    tables.date_format = options.date_format;
    if (run.kept && !tables.live.empty()) {
        run.datasets[0]->record_count();
        tables.live[0].rows = &run.datasets[0]->rows();
    }
    if (run.kept || !run.in_place) return;
    db::Dataset& ds = *run.datasets[0];
    ds.record_count();
    LiveSource source;
    source.rows = &ds.rows();
    source.columns = run.columns[0];
    source.stamps = &tables.stamps;
    source.date_format = &tables.date_format;
    for (std::size_t c : run.columns[0]) {
        source.fields.push_back(ds.field_defs()[c]);
        if (source.fields.back().type == FieldType::Timestamp)
            tables.stamps.reserve(static_cast<qsizetype>(ds.rows().size()));
    }
    tables.live.push_back(std::move(source));
}

// The private database with the collations and functions of the system's texts. One
// thread at a time uses a database (a kept one is taken out of the store), so it needs no
// lock of its own.
StepError open_database(Tables& tables) {
    sqlite3*& db = tables.db.h;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return QStringLiteral("Ne morem odpreti baze SQLite v pomnilniku: %1").arg(sqlite_message(db));
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    // Sorting a large result stays in memory instead of spilling into temporary files.
    if (!exec(db, "PRAGMA temp_store = MEMORY")) return sqlite_message(db);
    sqlite3_create_collation(db, kTextCollation, SQLITE_UTF8, nullptr, text_collate);
    sqlite3_create_collation(db, kDateCollation, SQLITE_UTF8, &tables.date_format, date_collate);
    const int fn_flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(db, "upper", 1, fn_flags, &kUpper, case_function, nullptr, nullptr);
    sqlite3_create_function(db, "lower", 1, fn_flags, &kLower, case_function, nullptr, nullptr);
    return std::nullopt;
}

// One table per dataset, read in place or with its rows copied with bound values;
// rowid = visible row + 1.
StepError make_tables(StatementRun& run) {
    Tables& tables = *run.tables;
    sqlite3* db = tables.db.h;
    if (!tables.live.empty()) {
        const QByteArray create =
            QStringLiteral("CREATE VIRTUAL TABLE %1 USING zeter_rows(0)").arg(quote_name(run.names[0])).toUtf8();
        if (sqlite3_create_module(db, "zeter_rows", &kLiveModule, &tables) != SQLITE_OK || !exec(db, create.constData()))
            return QStringLiteral("Tabele %1 ne morem pripraviti: %2").arg(run.names[0], sqlite_message(db));
    }
    if (!exec(db, "BEGIN")) return sqlite_message(db);
    for (std::size_t i = 0; i < run.datasets.size() && tables.live.empty(); ++i) {
        db::Dataset& ds = *run.datasets[i];
        ds.record_count();
        const std::vector<FieldDef>& fields = ds.field_defs();
        QStringList cols;
        for (std::size_t c : run.columns[i]) cols << (quote_name(fields[c].name) + ' ' + column_type(fields[c])).trimmed();
        const QString create = QStringLiteral("CREATE TABLE %1 (%2)").arg(quote_name(run.names[i]), cols.join(", "));
        if (!exec(db, create.toUtf8().constData()))
            return QStringLiteral("Tabele %1 ne morem pripraviti: %2").arg(run.names[i], sqlite_message(db));
        if (const auto err = copy_rows(db, run.names[i], fields, run.columns[i], ds.rows(), tables.stamps)) return err;
    }
    if (!exec(db, "COMMIT")) return sqlite_message(db);
    tables.key = run.key;
    return std::nullopt;
}

// The caller's statement: one, checked by the authorizer while it is prepared.
StepError prepare_statement(sqlite3* db, const QString& sql, bool query, Authorization& auth, Statement& st) {
    auth.writes = !query;
    sqlite3_set_authorizer(db, authorize, &auth);
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &st.s, &tail);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (auth.denied)
            return QStringLiteral("Stavek ni dovoljen (%1): %2")
                .arg(query ? QStringLiteral("dovoljen je samo SELECT")
                           : QStringLiteral("dovoljeni so SELECT, INSERT, UPDATE in DELETE"),
                     sqlite_message(db));
        return sqlite_message(db);
    }
    if (!st.s) return QStringLiteral("Prazen SQL stavek");
    if (tail && !is_blank_sql(QString::fromUtf8(tail))) return QStringLiteral("Dovoljen je samo en SQL stavek");
    return std::nullopt;
}

// The caller's values, as positional parameters only, as many as the statement has.
StepError bind_parameters(sqlite3* db, sqlite3_stmt* st, const QVariantList& params) {
    const int np = sqlite3_bind_parameter_count(st);
    for (int p = 1; p <= np; ++p)
        if (const char* name = sqlite3_bind_parameter_name(st, p); name && name[0] != '?')
            return QStringLiteral("SQL stavek vsebuje parametre (%1), ki tu niso podprti").arg(QString::fromUtf8(name));
    if (np != params.size())
        return QStringLiteral("Število parametrov (%1) ne ustreza stavku (%2)").arg(params.size()).arg(np);
    for (int p = 0; p < np; ++p)
        if (!bind_value(st, p + 1, params[p], FieldType::Unknown)) return sqlite_message(db);
    return std::nullopt;
}

// The result's columns: the fields of declared types and the names, made unique.
struct ResultColumns {
    std::vector<std::optional<FieldDef>> declared;
    QStringList names;
};

ResultColumns result_columns(sqlite3_stmt* st) {
    ResultColumns out;
    const int ncol = sqlite3_column_count(st);
    for (int c = 0; c < ncol; ++c) {
        out.declared.push_back(declared_field(sqlite3_column_decltype(st, c)));
        QString n = QString::fromUtf8(sqlite3_column_name(st, c)).trimmed();
        if (n.isEmpty()) n = QStringLiteral("F%1").arg(c + 1);
        const QString base = n;
        for (int k = 1; out.names.contains(n, Qt::CaseInsensitive); ++k) n = base + '_' + QString::number(k);
        out.names << n;
        if (out.declared.back()) out.declared.back()->name = n;
    }
    return out;
}

// Columns of a declared type are read straight into their stored form; the others are held
// as SQLite gives them until their type is known from all their values. A declared column
// whose value does not fit its type is read again as one of those. A value the table read
// in place cannot give marks the run: the statement runs again on the copied table, and
// these tables are not kept.
StepError read_rows(sqlite3* db, sqlite3_stmt* st, const QString& date_format, Tables& tables,
                    std::vector<std::optional<FieldDef>>& declared, std::vector<Row>& rows, bool& in_place_refused) {
    const std::size_t ucol = declared.size();
    std::vector<LastText> last(ucol);
    for (bool again = true; again;) {
        again = false;
        rows.clear();
        for (LastText& l : last) l.valid = false;
        for (;;) {
            const int step = sqlite3_step(st);
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) {
                if (!tables.live.empty() && tables.live[0].refused) {
                    tables.key.clear();
                    in_place_refused = true;
                }
                return sqlite_message(db);
            }
            Row r(ucol);
            for (std::size_t c = 0; c < ucol && !again; ++c) {
                const int col = static_cast<int>(c);
                if (!declared[c]) {
                    r[c] = raw_value(st, col);
                } else if (!column_value(st, col, *declared[c], date_format, tables.stamps, last[c], r[c])) {
                    declared[c].reset();
                    again = true;
                }
            }
            if (again) break;
            rows.push_back(std::move(r));
        }
        if (again) sqlite3_reset(st);
    }
    return std::nullopt;
}

// The field of a column read as SQLite gave it, from all its values (text when they fit no
// other type), its values turned into the field's type in place.
FieldDef type_column(const QString& name, std::vector<Row>& rows, std::size_t c, const QString& date_format) {
    std::vector<QVariant> typed(rows.size());
    auto convert = [&](const FieldDef& f) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            auto v = typed_value(f, rows[r][c], date_format, TextFit::Check, nullptr);
            if (!v) return false;
            typed[r] = std::move(*v);
        }
        return true;
    };
    FieldDef f = inferred_field(name, rows, c);
    if (!convert(f)) {
        f.type = FieldType::VarChar;
        f.size = 0;
        convert(f);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r][c] = std::move(typed[r]);
    return f;
}

// A query's result: its fields and rows, the statement finalised.
struct QueryResult {
    std::vector<FieldDef> fields;
    std::vector<Row> rows;
};

StepError read_result(sqlite3* db, Statement& st, const QString& date_format, Tables& tables, QueryResult& out,
                      bool& in_place_refused) {
    if (!sqlite3_stmt_readonly(st.s) || sqlite3_column_count(st.s) == 0)
        return QStringLiteral("SQL stavek ni poizvedba (SELECT)");
    ResultColumns columns = result_columns(st.s);
    if (auto err = read_rows(db, st.s, date_format, tables, columns.declared, out.rows, in_place_refused)) return err;
    for (std::size_t c = 0; c < columns.declared.size(); ++c)
        out.fields.push_back(columns.declared[c] ? *columns.declared[c]
                                                 : type_column(columns.names[static_cast<int>(c)], out.rows, c, date_format));
    st.reset();
    return std::nullopt;
}

// The tables a change statement writes, each of them an open memory dataset.
using ChangeTargets = std::vector<std::pair<std::size_t, MemDataset*>>;

StepError change_targets(const StatementRun& run, const Authorization& auth, ChangeTargets& targets) {
    for (const QString& t : auth.targets) {
        std::size_t idx = run.names.size();
        for (std::size_t i = 0; i < run.names.size(); ++i)
            if (run.names[i].compare(t, Qt::CaseInsensitive) == 0) idx = i;
        auto* mem = idx < run.names.size() ? dynamic_cast<MemDataset*>(run.datasets[idx]) : nullptr;
        if (!mem) return QStringLiteral("Tabele %1 ni mogoče spreminjati: ni tabela v pomnilniku").arg(t);
        if (!mem->active()) return QStringLiteral("Tabela %1 ni odprta").arg(t);
        targets.push_back({idx, mem});
    }
    return std::nullopt;
}

StepError step_to_end(sqlite3* db, sqlite3_stmt* st) {
    for (;;) {
        const int s = sqlite3_step(st);
        if (s == SQLITE_DONE) return std::nullopt;
        if (s != SQLITE_ROW) return sqlite_message(db);
    }
}

// A changed table written back into its dataset, all or nothing: rows by rowid (visible
// row + 1), inserted ones after them, with the dataset's own checks.
StepError write_back(sqlite3* db, const QString& name, MemDataset& mem, const QString& date_format) {
    const std::vector<FieldDef>& fields = mem.field_defs();
    QStringList quoted;
    for (const FieldDef& f : fields) quoted << quote_name(f.name);
    const QString select = QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid").arg(quoted.join(", "), quote_name(name));
    Statement back;
    if (sqlite3_prepare_v2(db, select.toUtf8().constData(), -1, &back.s, nullptr) != SQLITE_OK) return sqlite_message(db);
    const std::size_t before = mem.rows().size();
    std::vector<std::optional<Row>> visible(before);
    std::vector<Row> added;
    for (;;) {
        const int s = sqlite3_step(back.s);
        if (s == SQLITE_DONE) break;
        if (s != SQLITE_ROW) return sqlite_message(db);
        Row r(fields.size());
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const QVariant raw = raw_value(back.s, static_cast<int>(c) + 1);
            QString err;
            auto v = typed_value(fields[c], raw, date_format, mem.cut_long_texts() ? TextFit::Cut : TextFit::Check, &err);
            if (!v) return QStringLiteral("%1: %2").arg(name, err);
            r[c] = std::move(*v);
        }
        const sqlite3_int64 rowid = sqlite3_column_int64(back.s, 0);
        if (rowid >= 1 && static_cast<std::size_t>(rowid) <= before)
            visible[static_cast<std::size_t>(rowid - 1)] = std::move(r);
        else
            added.push_back(std::move(r));
    }
    if (!mem.apply_changes(std::move(visible), std::move(added))) return QStringLiteral("%1: %2").arg(name, mem.last_error());
    return std::nullopt;
}

// A change statement run to its end and written back into the memory datasets it changes.
StepError run_change(sqlite3* db, Statement& st, const StatementRun& run, const Authorization& auth, const QString& date_format,
                     int& rows_affected) {
    ChangeTargets targets;
    if (auto err = change_targets(run, auth, targets)) return err;
    if (auto err = step_to_end(db, st.s)) return err;
    rows_affected = sqlite3_changes(db);
    st.reset();
    for (const auto& [idx, mem] : targets)
        if (auto err = write_back(db, run.names[idx], *mem, date_format)) return err;
    return std::nullopt;
}

}  // namespace

bool SqlOverDatasets::run_statement(const QString& sql, MemDataset* result, const QVariantList& params,
                                    bool in_place_allowed) {
    const bool query = result != nullptr;
    StatementRun run;
    for (const Input& in : inputs_)
        if (auto err = name_input(in.dataset, in.alias, run)) return fail(*err, sql);
    if (auto err = rewrite_statement(sql, options_, run)) return fail(*err, sql);
    choose_columns(query, run);
    take_kept_tables(query, in_place_allowed, run);
    attach_live_rows(options_, run);
    if (!run.kept) {
        if (auto err = open_database(*run.tables)) return fail(*err, sql);
        if (auto err = make_tables(run)) return fail(*err, sql);
    }
    // Declared before the statement, so that the statement is finalised first.
    const KeepTables keep(run.tables, run.mem_inputs);
    sqlite3* const db = run.tables->db.h;
    Authorization auth;
    Statement st;
    if (auto err = prepare_statement(db, run.sql, query, auth, st)) return fail(*err, sql);
    if (auto err = bind_parameters(db, st.s, params)) return fail(*err, sql);
    if (!query) {
        if (auto err = run_change(db, st, run, auth, options_.date_format, rows_affected_)) return fail(*err, sql);
        return true;
    }
    QueryResult out;
    if (auto err = read_result(db, st, options_.date_format, *run.tables, out, in_place_refused_)) return fail(*err, sql);
    result->clear_field_defs();
    if (!result->set_field_defs(out.fields) || !result->open() || !result->adopt_rows(std::move(out.rows)))
        return fail(result->last_error(), sql);
    return true;
}

}  // namespace zeter::memdata
