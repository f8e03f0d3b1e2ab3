// Values read and written through the data layer against the bare Firebird client on the
// same rows: random rows of every column type, in dialect 1 and 3, under a time zone with
// a summer time (stamps of the hour that spring skips and the one autumn repeats).
#include "core/db/query.h"
#include "core/text/win1250.h"
#include "testsupport/time_zone.h"
#include "testsupport/temp_database.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <ibase.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zeter::db {
namespace {

using test::TempDatabase;
using test::TimeZone;

// The nearest double of raw / 10^scale, by a decimal reader of its own (Qt's).
double exact_decimal(long long raw, int scale) {
    // The magnitude is taken as unsigned, so even the lowest long long has one; the sign goes back
    // on as text.
    std::string digits = std::to_string(raw < 0 ? -static_cast<unsigned long long>(raw) : raw);
    if (scale > 0) {
        // Zeros in front leave at least one digit before the point: -25 at scale 4 becomes
        // "00025", then "0.0025", and is read as -0.0025.
        if (static_cast<int>(digits.size()) <= scale) digits.insert(0, std::size_t(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - std::size_t(scale), ".");
    }
    bool ok = false;
    const double d = QLocale::c().toDouble(QString::fromStdString((raw < 0 ? "-" : "") + digits), &ok);
    EXPECT_TRUE(ok) << digits;
    return d;
}

// The same digits as SQL text: 5 at scale 2 gives "005" and then "0.05". The point is put in
// without a test for scale 0, so callers pass a scale above 0.
std::string decimal_literal(long long raw, int scale) {
    std::string s = std::to_string(raw < 0 ? -static_cast<unsigned long long>(raw) : raw);
    if (static_cast<int>(s.size()) <= scale) s.insert(0, std::size_t(scale) + 1 - s.size(), '0');
    s.insert(s.size() - std::size_t(scale), ".");
    return (raw < 0 ? "-" : "") + s;
}

// One column of the bare client's row, as the client gives it.
struct BareValue {
    bool null = false;
    // The SQL_ type code without its nullable bit.
    int type = 0;
    // Digits after the point, as a positive number: 2 for NUMERIC(9,2).
    int scale = 0;
    // The stored integer before scaling: 12.34 in a NUMERIC(9,2) is 1234 here.
    long long integer = 0;
    double number = 0;
    QByteArray bytes;
    QDate date;
    QTime time;  // to the millisecond
    int ten_thousandths = 0;  // of the second, as stored
};

// The rows of a SELECT through the bare C API, on an attachment of its own.
class BareClient {
public:
    BareClient(const QString& path, int dialect) : dialect_(dialect) {
        const std::string file = path.toStdString();
        // After the version byte each entry is a tag, a length and that many characters, so 6 and
        // 7 must match "SYSDBA" and "WIN1250". The character set makes text comparable with what
        // to_win1250 gives.
        const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A',
                            isc_dpb_lc_ctype, 7, 'W', 'I', 'N', '1', '2', '5', '0'};
        isc_attach_database(st_, 0, file.c_str(), &db_, sizeof dpb, dpb);
        check("attach");
    }
    ~BareClient() {
        if (db_) isc_detach_database(st_, &db_);
    }
    // A copy would detach the same handle a second time.
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    // Each call has its own transaction, so a later call sees rows committed since the earlier
    // one. The values are copied out of the fetch buffers, and the result stays usable after the
    // statement is dropped.
    std::vector<std::vector<BareValue>> rows(const char* sql) {
        isc_tr_handle tr = 0;
        isc_start_transaction(st_, &tr, 1, &db_, 0, nullptr);
        check("start");
        isc_stmt_handle stmt = 0;
        isc_dsql_allocate_statement(st_, &db_, &stmt);
        XSQLDA* out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(40)));
        out->version = SQLDA_VERSION1;
        // sqln is the room for columns, and prepare puts the real count in sqld. The widest table
        // here has 16 columns, well within 40.
        out->sqln = 40;
        isc_dsql_prepare(st_, &tr, &stmt, 0, sql, static_cast<unsigned short>(dialect_), out);
        check("prepare");
        std::vector<std::vector<char>> buffers(static_cast<std::size_t>(out->sqld));
        std::vector<short> nulls(static_cast<std::size_t>(out->sqld));
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR& v = out->sqlvar[i];
            // Two bytes more than sqllen, because a VARCHAR arrives with a two-byte length in
            // front that sqllen leaves out: VARCHAR(40) needs 42.
            buffers[std::size_t(i)].assign(std::size_t(v.sqllen) + 2, 0);
            v.sqldata = buffers[std::size_t(i)].data();
            v.sqlind = &nulls[std::size_t(i)];
            // The lowest bit marks the column as nullable, so the client reports NULL through
            // sqlind, also for ID, which is declared NOT NULL.
            v.sqltype |= 1;
        }
        isc_dsql_execute(st_, &tr, &stmt, 1, nullptr);
        check("execute");
        std::vector<std::vector<BareValue>> result;
        // Zero means a row was fetched; the end of the rows gives 100 and ends the loop.
        while (isc_dsql_fetch(st_, &stmt, 1, out) == 0) {
            auto& row = result.emplace_back();
            // Converted before the next fetch overwrites the buffers, and while the transaction
            // that the blob ids belong to is still open.
            for (int i = 0; i < out->sqld; ++i) row.push_back(value_of(out->sqlvar[i], tr));
        }
        isc_dsql_free_statement(st_, &stmt, DSQL_drop);
        std::free(out);
        isc_commit_transaction(st_, &tr);
        check("commit");
        return result;
    }

private:
    void check(const char* what) {
        // The vector holds an error when it starts with 1 and a code other than 0. The calls share
        // st_, so a check has to come before the next call overwrites it.
        if (st_[0] == 1 && st_[1] != 0) {
            char text[512];
            const ISC_STATUS* p = st_;
            fb_interpret(text, sizeof text, &p);
            FAIL() << what << ": " << text;
        }
    }

    static QTime time_of(ISC_TIME t, int* ten_thousandths) {
        std::tm tm{};
        isc_decode_sql_time(&t, &tm);
        *ten_thousandths = static_cast<int>(t % 10000);
        // ISC_TIME counts ten-thousandths of a second, and the decoded tm has no fraction.
        // Milliseconds are cut, not rounded: 02:59:59.9999 has 9999 ten-thousandths and becomes
        // 02:59:59.999.
        return QTime(tm.tm_hour, tm.tm_min, tm.tm_sec, *ten_thousandths / 10);
    }
    static QDate date_of(ISC_DATE d) {
        std::tm tm{};
        isc_decode_sql_date(&d, &tm);
        // tm counts years from 1900 and months from 0.
        return QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    }

    BareValue value_of(const XSQLVAR& v, isc_tr_handle& tr) {
        BareValue b;
        // Clears the nullable bit that rows() set, so the type can be compared with the plain SQL_
        // codes.
        b.type = v.sqltype & ~1;
        // The client gives the scale as a negative power of ten, -2 for two decimals.
        b.scale = -v.sqlscale;
        b.null = *v.sqlind < 0;
        // For NULL the buffer holds no value to read, so the other fields keep their defaults.
        if (b.null) return b;
        const char* p = v.sqldata;
        switch (b.type) {
        case SQL_SHORT: b.integer = *reinterpret_cast<const short*>(p); break;
        case SQL_LONG: b.integer = *reinterpret_cast<const ISC_LONG*>(p); break;
        case SQL_INT64: b.integer = *reinterpret_cast<const ISC_INT64*>(p); break;
        case SQL_FLOAT: b.number = *reinterpret_cast<const float*>(p); break;
        case SQL_DOUBLE: b.number = *reinterpret_cast<const double*>(p); break;
        case SQL_TYPE_DATE: b.date = date_of(*reinterpret_cast<const ISC_DATE*>(p)); break;
        case SQL_TYPE_TIME: b.time = time_of(*reinterpret_cast<const ISC_TIME*>(p), &b.ten_thousandths); break;
        case SQL_TIMESTAMP: {
            const auto* x = reinterpret_cast<const ISC_TIMESTAMP*>(p);
            b.date = date_of(x->timestamp_date);
            b.time = time_of(x->timestamp_time, &b.ten_thousandths);
            break;
        }
        // A CHAR comes at its full declared length, padding included.
        case SQL_TEXT: b.bytes = QByteArray(p, v.sqllen); break;
        // The length stands in the first two bytes and the characters follow it.
        case SQL_VARYING: b.bytes = QByteArray(p + 2, *reinterpret_cast<const short*>(p)); break;
        case SQL_BLOB: b.bytes = blob(*reinterpret_cast<const ISC_QUAD*>(p), tr); break;
        default: ADD_FAILURE() << "column type " << b.type;
        }
        return b;
    }

    QByteArray blob(ISC_QUAD id, isc_tr_handle& tr) {
        isc_blob_handle h = 0;
        isc_open_blob2(st_, &db_, &tr, &h, &id, 0, nullptr);
        check("open blob");
        QByteArray bytes;
        char segment[4096];
        unsigned short got = 0;
        for (;;) {
            const ISC_STATUS rc = isc_get_segment(st_, &h, &got, sizeof segment, segment);
            // isc_segment only says that the segment was longer than the buffer: the part that
            // fitted is kept and the next call brings the rest. Any other code, such as the one
            // for the end of the blob, stops the loop.
            if (rc != 0 && rc != isc_segment) break;
            bytes.append(segment, got);
        }
        isc_close_blob(st_, &h);
        return bytes;
    }

    ISC_STATUS_ARRAY st_{};
    isc_db_handle db_ = 0;
    int dialect_;
};

// Random rows of every kind of column; the stamps include the hour that spring skips and
// the one autumn repeats in Central Europe, and fractions of a second below milliseconds.
struct RandomRows {
    // A fixed seed, and a new RandomRows for each dialect, so a run that fails can be repeated
    // with the same rows.
    std::mt19937_64 random{20241224};
    std::string columns(int dialect) const {
        std::string s = "ID INTEGER NOT NULL, S SMALLINT, I INTEGER, N2 NUMERIC(9,2), N4 NUMERIC(18,4), "
                        "F FLOAT, D DOUBLE PRECISION, DT DATE, TS TIMESTAMP, C CHAR(8), V VARCHAR(40), "
                        "M BLOB SUB_TYPE 1";
        // BIGINT and TIME belong to dialect 3. Dialect 1 also reads some of the common columns
        // differently: DATE is a timestamp there, and NUMERIC(18,4) is stored as a double.
        if (dialect == 3) s += ", B BIGINT, N18 NUMERIC(18,0), N6 NUMERIC(18,6), TM TIME";
        return s;
    }
    long long in(long long low, long long high) {
        return std::uniform_int_distribution<long long>(low, high)(random);
    }
    std::string text(int max) {
        static const char* const letters[] = {"a", "Z", "č", "Š", "ž", "Đ", " ", "'", "9", "€", "ć"};
        std::string s;
        const long long n = in(0, max);
        // Counts characters, not UTF-8 bytes. Each of the eleven entries is one byte in WIN1250,
        // so text(8) fits CHAR(8).
        for (long long i = 0; i < n; ++i) s += letters[in(0, 10)];
        return s;
    }
    std::string quoted(const std::string& s) {
        std::string q = "'";
        // Doubles each apostrophe, as SQL wants inside a literal: a'9 becomes 'a''9'. Going byte
        // by byte is fine in UTF-8, where no longer character contains that byte.
        for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
        return q + "'";
    }
    std::string stamp(int row) {
        static const char* const fixed[] = {"2024-03-31 02:30:00", "2024-03-31 02:00:00.0001",
                                            "2024-10-27 02:30:00", "2024-03-31 03:00:00", "2023-03-26 02:59:59.9999"};
        // Rows 0 to 4 take the fixed stamps. On 2024-03-31 the clock goes from 02:00 straight to
        // 03:00, so the first two name times that never were on it; 02:30 on 2024-10-27 comes
        // twice.
        if (row < 5) return fixed[row];
        char s[64];
        // Days stop at 28, so the date exists in every month. The four digits of the fraction are
        // ten-thousandths, finer than the milliseconds of QTime.
        std::snprintf(s, sizeof s, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%04lld", in(1900, 2100), in(1, 12),
                      in(1, 28), in(0, 23), in(0, 59), in(0, 59), in(0, 9999));
        return s;
    }
    // An 18-digit amount: above 2^53 mostly, where a division by the scale rounds twice.
    long long eighteen_digits() {
        const long long x = in(100'000'000'000'000'000LL, 999'999'999'999'999'999LL);
        return in(0, 1) ? x : -x;
    }
    std::string insert(int row, int dialect) {
        // The order of values must match cols below. A whole number up to a million over 64 has at
        // most six decimals, which is what to_string prints, so the FLOAT literal is exact. The
        // DOUBLE one may be rounded at the sixth decimal; that does no harm, as expectations are
        // read from the table and not from these literals.
        std::string v = std::to_string(row) + ", " + std::to_string(in(-32768, 32767)) + ", " +
                        std::to_string(in(INT32_MIN, INT32_MAX)) + ", " + decimal_literal(in(-99999999, 99999999), 2) +
                        ", " + (dialect == 3 ? decimal_literal(eighteen_digits(), 4) : decimal_literal(in(-100'000'000'000'000'000LL, 100'000'000'000'000'000LL), 4)) +
                        ", " + std::to_string(static_cast<float>(in(-1'000'000, 1'000'000)) / 64.0f) + ", " +
                        std::to_string(static_cast<double>(in(-1'000'000'000'000'000LL, 1'000'000'000'000'000LL)) / 1024.0) + ", '" +
                        std::to_string(in(1900, 2100)) + "-03-31', '" + stamp(row) + "', " + quoted(text(8)) + ", " +
                        quoted(text(40)) + ", " + quoted(text(300));
        std::string cols = "ID, S, I, N2, N4, F, D, DT, TS, C, V, M";
        if (dialect == 3) {
            // These come last, in the order in which columns() adds them for dialect 3.
            cols += ", B, N18, N6, TM";
            v += ", " + std::to_string(in(INT64_MIN + 1, INT64_MAX)) + ", " + std::to_string(eighteen_digits()) + ", " +
                 decimal_literal(eighteen_digits(), 6) + ", '" + std::to_string(in(0, 23)) + ":" +
                 std::to_string(in(0, 59)) + ":" + std::to_string(in(0, 59)) + "." + std::to_string(in(0, 9999)) + "'";
        }
        // Rows 5 and 6 are NULL but for the key.
        if (row == 5 || row == 6) return "INSERT INTO T (ID) VALUES (" + std::to_string(row) + ")";
        return "INSERT INTO T (" + cols + ") VALUES (" + v + ")";
    }
};

// A CHAR value without the spaces that pad it.
QByteArray without_padding(QByteArray bytes) {
    while (bytes.endsWith(' ')) bytes.chop(1);
    return bytes;
}

// Expects the field to read as the bare client's value reads; `copied`: a value written back
// by the layer, which keeps milliseconds.
void expect_reads_as(const Field& f, const BareValue& b, bool copied) {
    SCOPED_TRACE(f.name().toStdString());
    // Nullness is settled first, since a NULL has no value worth comparing below.
    ASSERT_EQ(f.is_null(), b.null);
    if (b.null) return;
    switch (b.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (b.scale == 0)
            EXPECT_EQ(f.as_integer(), b.integer);
        else
            EXPECT_EQ(f.as_double(), exact_decimal(b.integer, b.scale)) << b.integer << " e-" << b.scale;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        EXPECT_EQ(f.as_double(), b.number);
        break;
    case SQL_TYPE_DATE:
        EXPECT_EQ(f.value().toDate(), b.date);
        break;
    case SQL_TYPE_TIME:
        EXPECT_EQ(f.value().toTime(), b.time);
        if (copied) {
            // A copied .9999 is stored as .9990, so the last of the four digits must be 0.
            EXPECT_EQ(b.ten_thousandths % 10, 0);
        }
        break;
    case SQL_TIMESTAMP: {
        const QDateTime dt = f.as_date_time();
        // A stamp inside the skipped hour must still be a valid QDateTime, and below it must keep
        // the date and time as stored, not moved by an hour.
        ASSERT_TRUE(dt.isValid()) << b.date.toString(Qt::ISODate).toStdString() << ' '
                                  << b.time.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(dt.date(), b.date);
        EXPECT_EQ(dt.time(), b.time);
        if (copied) {
            EXPECT_EQ(b.ten_thousandths % 10, 0);
        }
        // At midnight the text is the date alone, as for DT in dialect 1; otherwise the hour has
        // no leading zero and milliseconds are left out: "31.03.2024 2:30:00".
        const QString shown = b.time == QTime(0, 0) ? b.date.toString("dd.MM.yyyy")
                                                    : b.date.toString("dd.MM.yyyy") + b.time.toString(" H:mm:ss");
        EXPECT_EQ(f.as_string(), shown);
        // As a number, a stamp is days since 30 December 1899 with the time as a fraction:
        // 2024-03-31 02:30 is about 45382.104. The tolerance is under a tenth of a millisecond.
        const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(b.date)) +
                            b.time.msecsSinceStartOfDay() / 86400000.0;
        EXPECT_NEAR(f.as_double(), days, 1e-9);
        break;
    }
    case SQL_TEXT:
        // The layer is expected to give CHAR without trailing spaces. VARCHAR and blob text go to
        // the default case, where trailing spaces must be kept.
        EXPECT_EQ(to_win1250(f.as_string()), without_padding(b.bytes));
        break;
    default:
        EXPECT_EQ(to_win1250(f.as_string()), b.bytes);
    }
}

// The parameter is the SQL dialect of the database.
class DbValuesAgainstTheClient : public ::testing::TestWithParam<int> {};

// Every value reads as the bare client reads it, and a copy made through the layer's
// parameters holds the same values (stamps and times to the millisecond).
TEST_P(DbValuesAgainstTheClient, RandomRowsOfEveryTypeReadAndCopyAsStored) {
    const TimeZone zone("Europe/Ljubljana");
    const int dialect = GetParam();
    TempDatabase db(dialect);
    RandomRows make;
    db.exec(QString::fromStdString("CREATE TABLE T (" + make.columns(dialect) + ")"));
    db.exec(QString::fromStdString("CREATE TABLE COPY_T (" + make.columns(dialect) + ")"));
    const int rows = 300;
    for (int r = 0; r < rows; ++r) db.exec(QString::fromStdString(make.insert(r, dialect)));

    // Declared after the database, so it detaches before the temporary database is destroyed.
    BareClient bare(db.path(), dialect);
    // Both readers order by ID, so row r here is row r of the query below.
    const auto expected = bare.rows("SELECT * FROM T ORDER BY ID");
    ASSERT_EQ(expected.size(), std::size_t(rows));

    Query q;
    q.set_connection_name(db.connection_name());
    q.set_sql("SELECT * FROM T ORDER BY ID");
    q.open();
    Query ins;
    ins.set_connection_name(db.connection_name());
    ins.set_param_create(true);
    QString names, marks;
    // Builds the column list and its markers from the fields, "ID, S, I" and ":ID, :S, :I", so
    // each dialect copies just the columns it has.
    for (int c = 0; c < q.field_count(); ++c) {
        names += (c ? ", " : "") + q.field(c).name();
        marks += (c ? ", :" : ":") + q.field(c).name();
    }
    ins.set_sql("INSERT INTO COPY_T (" + names + ") VALUES (" + marks + ")");
    std::size_t r = 0;
    for (q.first(); !q.eof(); q.next(), ++r) {
        ASSERT_LT(r, expected.size());
        for (int c = 0; c < q.field_count(); ++c) {
            expect_reads_as(q.field(c), expected[r][std::size_t(c)], false);
            // The value goes over as the field holds it, with no text in between; rows 5 and 6
            // take their NULLs the same way.
            ins.set_param(q.field(c).name(), q.field(c).value());
        }
        ins.exec_sql();
    }
    // The loop stops on extra rows; this catches missing ones.
    EXPECT_EQ(r, expected.size());

    // The copy, read by the bare client, against the first table's values through the layer.
    const auto copied = bare.rows("SELECT * FROM COPY_T ORDER BY ID");
    ASSERT_EQ(copied.size(), expected.size());
    r = 0;
    // Goes through the first query again from its first row, so the layer's values from T meet
    // what was really stored in COPY_T.
    for (q.first(); !q.eof(); q.next(), ++r)
        for (int c = 0; c < q.field_count(); ++c) expect_reads_as(q.field(c), copied[r][std::size_t(c)], true);
}

INSTANTIATE_TEST_SUITE_P(Dialects, DbValuesAgainstTheClient, ::testing::Values(1, 3));

}  // namespace
}  // namespace zeter::db
