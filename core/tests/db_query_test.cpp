/*
 * Runs a Firebird query layer against temporary databases and checks values, errors, cursors,
 * transactions and the registry of named connections. A database test typically creates its tables
 * through TempDatabase, ties a Query to that connection by pointer or by name, and calls open for
 * rows or exec_sql for writes. What was written is judged by a later SELECT, and where commits
 * matter by a second connection, which sees committed work only. Many error tests also check that
 * the connection's own transaction is no longer active, because a failed statement must not leave
 * one behind. Values read as text are expected in Slovenian form, with a decimal comma and
 * day.month.year dates.
 */
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "testsupport/temp_database.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace zeter::db {
namespace {

using test::TempDatabase;

// Letters that WIN1250 can hold, 21 characters in all, so the text fits the VARCHAR(40) columns it
// is written to. fromUtf8 is needed because the literal's bytes are UTF-8.
const QString kSlovenian = QString::fromUtf8("Čačke Šž Ž čćđ ČĆĐ šž");

// The parameter is the SQL dialect of the temporary database, run with 1 and 3. In dialect 1 the
// server keeps NUMERIC(15,2) as a double and DATE carries a time; in dialect 3 they are a scaled
// integer and a plain date. The same expectations must hold in both.
class DbDialect : public ::testing::TestWithParam<int> {};

TEST_P(DbDialect, TypedFieldsNullsAndSlovenianTextRoundTrip) {
    TempDatabase db(GetParam());
    db.exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), KODA CHAR(6), "
            "ZNESEK NUMERIC(15,2), KOLICINA DOUBLE PRECISION, DATUM DATE, OPIS BLOB SUB_TYPE 1, "
            "SLIKA BLOB SUB_TYPE 0, VELIKO NUMERIC(18,0))");
    Query ins;
    ins.set_connection_name(db.connection_name());
    ins.set_param_create(true);
    ins.set_sql("INSERT INTO T (ID, NAZIV, KODA, ZNESEK, KOLICINA, DATUM, OPIS, SLIKA, VELIKO) "
                "VALUES (:ID, :NAZIV, :KODA, :ZNESEK, :KOLICINA, :DATUM, :OPIS, :SLIKA, :VELIKO)");
    ins.set_param("ID", 1);
    ins.set_param("NAZIV", kSlovenian);
    ins.set_param("KODA", "AB");
    ins.set_param("ZNESEK", 1234.56);
    // 0.125 is a power of two, so it is exact in binary and can be compared with plain equality
    // after the round trip.
    ins.set_param("KOLICINA", 0.125);
    ins.set_param("DATUM", QDate(2024, 3, 5));
    // 21 + 1 + 40,000 characters is more than any VARCHAR can hold, so this value only passes if
    // text goes through the blob path whole, line break included.
    ins.set_param("OPIS", kSlovenian + "\n" + QString(40000, 'x'));
    // The length is given because the first byte is zero: without it QByteArray would stop there
    // and be empty.
    ins.set_param("SLIKA", QByteArray("\x00\x01\xff", 3));
    // Needs more than 32 bits, yet is below 2^53, so it stays exact even in dialect 1, where
    // NUMERIC(18,0) is held as a double.
    ins.set_param("VELIKO", QVariant(qlonglong(123456789012345LL)));
    EXPECT_EQ(ins.exec_sql(), 1);
    // Only ID is given, so the other columns of row 2 are NULL for the null checks further down.
    db.exec("INSERT INTO T (ID) VALUES (2)");

    Query q;
    q.set_connection_name(db.connection_name());
    q.set_sql("SELECT * FROM T ORDER BY ID");
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q["ID"].as_integer(), 1);
    // The column is found by a lower-case name although the server reports it in upper case.
    EXPECT_EQ(q["naziv"].as_string(), kSlovenian);
    EXPECT_EQ(q["KODA"].as_string(), "AB");  // CHAR padding is trimmed
    EXPECT_EQ(q["ZNESEK"].as_double(), 1234.56);
    EXPECT_EQ(q["ZNESEK"].as_string(), "1234,56");
    EXPECT_EQ(q["KOLICINA"].as_double(), 0.125);
    // Only the date part is compared, since the accessor returns a date with a time.
    EXPECT_EQ(q["DATUM"].as_date_time().date(), QDate(2024, 3, 5));
    EXPECT_EQ(q["DATUM"].as_string(), "05.03.2024");
    EXPECT_EQ(q["OPIS"].as_string(), kSlovenian + "\n" + QString(40000, 'x'));
    EXPECT_EQ(q["OPIS"].type(), FieldType::TextBlob);
    EXPECT_EQ(q["SLIKA"].as_bytes(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(q["VELIKO"].as_integer(), 123456789012345LL);
    EXPECT_FALSE(q["NAZIV"].is_null());
    q.next();
    ASSERT_FALSE(q.eof());
    EXPECT_TRUE(q["NAZIV"].is_null());
    EXPECT_TRUE(q["DATUM"].is_null());
    EXPECT_TRUE(q["OPIS"].is_null());
    // A NULL amount reads as 0.0, the same as a stored zero; only is_null tells the two apart.
    EXPECT_EQ(q["ZNESEK"].as_double(), 0.0);
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.record_count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Dialects, DbDialect, ::testing::Values(1, 3));

// Each parameter value read back from the column it was written to.
TEST(DbQuery, ParameterValuesAreConvertedToTheirColumns) {
    TempDatabase db;
    db.exec("CREATE TABLE T (ID INTEGER, N INTEGER, K CHAR(6), V VARCHAR(40), B BIGINT, S SMALLINT, "
            "M BLOB SUB_TYPE 1)");
    struct Case {
        const char* column;
        QVariant value;
        QVariant read;  // invalid: NULL
    };
    // The empty string must come back as an empty string and not as NULL: QString("") makes a
    // valid QVariant, so is_null is expected to be false for it. The text "12" goes into an
    // INTEGER column, and "AB" comes back from CHAR(6) without its padding.
    const Case cases[] = {
        {"N", QString("12"), 12},
        {"K", QString("AB"), QString("AB")},
        {"V", QString(""), QString("")},
        {"V", kSlovenian, kSlovenian},
        {"V", QVariant(), QVariant()},
        {"S", 7, 7},
        {"B", QVariant(qlonglong(123456789012LL)), QVariant(qlonglong(123456789012LL))},
        {"N", QVariant(qlonglong(-5)), -5},
        {"M", QString(40000, 'x'), QString(40000, 'x')},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        Query ins;
        ins.set_connection(&db.connection());
        // The column name is put into the text because SQL takes parameters for values only, not
        // for identifiers.
        ins.set_sql(QStringLiteral("INSERT INTO T (ID, %1) VALUES (?, ?)").arg(c.column));
        // Parameters are positional: the first one added fills ID, the second the column under
        // test. Incrementing first gives each case its own row, starting at 1, which the SELECT
        // below finds by the same id.
        ins.add_param(++id);
        ins.add_param(c.value);
        EXPECT_EQ(ins.exec_sql(), 1);
        Query q;
        q.set_connection(&db.connection());
        q.set_sql(QStringLiteral("SELECT %1 FROM T WHERE ID = %2").arg(c.column).arg(id));
        q.open();
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.field(0).is_null(), !c.read.isValid());
        if (c.read.isValid()) {
            // Both sides are compared as text, so one check serves numbers and strings: the
            // integer 12 matches "12".
            EXPECT_EQ(q.field(0).as_string(), c.read.toString());
        }
    }
    // Text longer than any column is refused before it reaches the server.
    Query ins;
    ins.set_connection(&db.connection());
    ins.set_sql("INSERT INTO T (ID, V) VALUES (100, ?)");
    // One character more than the 32,765 bytes that the longest VARCHAR can hold.
    ins.add_param(QString(32766, 'a'));
    try {
        ins.exec_sql();
        ADD_FAILURE() << "no error";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Vrednost parametra je predolga."));
    }
}

// The Greek letter has no place in WIN1250. The insert must throw, and the count of 0 afterwards
// shows that no row with a substitute character was stored instead.
TEST(DbQuery, TextOutsideWin1250IsRefusedNotReplaced) {
    TempDatabase db;
    db.exec("CREATE TABLE T (NAZIV VARCHAR(20))");
    Query ins;
    ins.set_connection(&db.connection());
    ins.set_param_create(true);
    ins.set_sql("INSERT INTO T VALUES (:N)");
    ins.set_param("N", QString::fromUtf8("Ω"));
    EXPECT_THROW(ins.exec_sql(), DbException);
    Query q;
    q.set_connection(&db.connection());
    q.set_sql("SELECT COUNT(*) FROM T");
    q.open();
    EXPECT_EQ(q.field(0).as_integer(), 0);
}

// Values bound in the parameter's own type where they fit, and converted by the server
// where they do not: the same values, limits and refusals either way, prepared or run again.
TEST(DbQuery, ParametersKeepTheirValuesAndLimitsInEveryColumnType) {
    TempDatabase db;
    db.exec("CREATE TABLE P (K INTEGER, I INTEGER, N NUMERIC(9,2), B NUMERIC(15,2), S SMALLINT, V VARCHAR(5), C CHAR(5))");
    struct Case {
        const char* column;
        QVariant value;
        const char* stored;  // nullptr: refused; "<NULL>": stored as NULL
    };
    // Limits are tried on both sides: 2147483647 fits INTEGER and 2147483648 does not, and 40000
    // is above the SMALLINT maximum of 32767. NUMERIC(9,2) is a 32-bit integer scaled by 100, so
    // 30000000.0 would need 3,000,000,000 and is refused. Rounding is to nearest: 12.75 becomes 13
    // and 0.125 becomes 0,13. Eight characters of "abc     " are cut to five because only blanks
    // are lost, while "abcdef" would lose a letter and is refused.
    const Case cases[] = {
        {"I", 2147483647, "2147483647"},
        {"I", QVariant(qlonglong(-2147483648LL)), "-2147483648"},
        {"I", QVariant(qlonglong(2147483648LL)), nullptr},
        {"I", QVariant(qlonglong(-2147483649LL)), nullptr},
        {"I", 12.75, "13"},
        {"N", 7, "7"},
        // An amount that is a whole number of cents goes in scaled; one that is not is
        // rounded by the server.
        {"N", 2.25, "2,25"},
        {"N", -7.5, "-7,5"},
        {"N", 12.34, "12,34"},
        {"N", 0.125, "0,13"},
        {"N", 0.115, "0,12"},
        {"N", 30000000.0, nullptr},
        {"B", 123456789012.25, "123456789012,25"},
        {"B", -0.0, "0"},
        {"B", 1e300, nullptr},
        {"S", 5, "5"},
        {"S", 40000, nullptr},
        {"V", "abcde", "abcde"},
        {"V", "ab  ", "ab  "},
        {"V", "", ""},
        {"V", "abcdef", nullptr},
        {"V", "abc     ", "abc  "},
        {"V", QString::fromUtf8("čšž"), "čšž"},
        {"C", "ab", "ab"},
        {"C", "abcdef", nullptr},
        {"I", QVariant(QMetaType::fromType<int>()), "<NULL>"},
        {"V", QVariant(QMetaType::fromType<QString>()), "<NULL>"},
        {"V", QVariant(), "<NULL>"},
    };
    Query ins;
    ins.set_connection(&db.connection());
    // With the statement kept prepared, the second run of a case repeats the same text on it, so
    // both the first execution and a repeat are covered.
    ins.set_keep_prepared(true);
    int key = 0;
    for (const Case& c : cases) {
        ins.set_sql(QStringLiteral("INSERT INTO P (K, %1) VALUES (?, ?)").arg(c.column));
        // A key is used up on each run, refused ones included, so a stored row is found by its own
        // K and gaps do no harm.
        for (int run = 0; run < 2; ++run) {
            const std::string what = std::string(c.column) + " " + c.value.toString().toStdString() + " run " +
                                     std::to_string(run);
            // add_param appends, so without this the second run would carry four values for two
            // placeholders.
            ins.clear_params();
            ins.add_param(++key);
            ins.add_param(c.value);
            if (!c.stored) {
                EXPECT_THROW(ins.exec_sql(), DbException) << what;
                // A refused value leaves no row to read back, and c.stored is null here, which the
                // string comparison below could not take.
                continue;
            }
            EXPECT_EQ(ins.exec_sql(), 1) << what;
            Query q;
            q.set_connection(&db.connection());
            q.set_sql(QStringLiteral("SELECT %1 FROM P WHERE K = %2").arg(c.column).arg(key));
            q.open();
            ASSERT_FALSE(q.eof()) << what;
            if (std::string(c.stored) == "<NULL>")
                EXPECT_TRUE(q.field(0).is_null()) << what;
            else
                EXPECT_EQ(q.field(0).as_string(), QString::fromUtf8(c.stored)) << what;
        }
    }
}

TEST(DbQuery, QuotedValuesAndColonsInsideLiteralsAreNotParameters) {
    TempDatabase db;
    db.exec("CREATE TABLE T (NAZIV VARCHAR(40))");
    // The doubled quote is SQL's way to write one quote, and the :X inside the literal must reach
    // the table as plain text.
    db.exec("INSERT INTO T VALUES ('O''Brien :X')");
    QStringList names;
    // Only :P1 and :p2 stand outside quotes and comments, so only they become "?". The line break
    // ends the "--" comment, which is why :p2 after it counts again. Names are collected in order
    // of appearance and in upper case, so "p2" is listed as "P2".
    EXPECT_EQ(replace_named_params("SELECT ':A', \"B:C\" FROM T WHERE X = :P1 -- :no\n AND Y=:p2 /* :z */", &names),
              "SELECT ':A', \"B:C\" FROM T WHERE X = ? -- :no\n AND Y=? /* :z */");
    EXPECT_EQ(names, (QStringList{"P1", "P2"}));
    Query q;
    q.set_connection(&db.connection());
    q.set_sql("SELECT NAZIV FROM T");
    q.open();
    EXPECT_EQ(q.field(0).as_string(), "O'Brien :X");
}

// Returns the number of the first line of /proc/self/status that starts with key, or -1 if the
// file cannot be opened or no line matches. The key must include its colon: for "VmRSS:" the rest
// of the line, such as "  1234 kB", is trimmed and cut at the space, which gives 1234.
long status_kib(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').at(0).toLong();
    return -1;
}

// A new peak of the resident set from here (the kernel's clear_refs 5).
void reset_peak() {
    // If the file cannot be opened nothing is reset and VmHWM keeps an earlier peak, so the growth
    // measured later can come out larger but not smaller.
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// A table of 10,000 columns, every value NULL: the rows come whole, each column named and
// null, and the rows held take memory in proportion to their values alone.
TEST(DbQuery, TenThousandColumnsOfNullsAreFetchedWithinBoundedMemory) {
    TempDatabase db;
    const int columns = 10000, rows = 100;
    // One statement, within the text limit of a statement: names of three characters
    // whose second is a digit, "_" or "$" (no keyword), of a one-letter domain. Adding
    // columns to a table a few at a time costs the engine a minute.
    QStringList names;
    // 26 first letters, 12 second and 38 third characters give 11,856 names, enough for 10,000.
    // Each first letter yields 456, so the list ends within the letter V.
    const QString second = QStringLiteral("0123456789_$"), third = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$");
    for (char a = 'A'; a <= 'Z' && names.size() < columns; ++a)
        for (const QChar b : second)
            for (const QChar c : third)
                if (names.size() < columns) names << QString(QLatin1Char(a)) + b + c;
    ASSERT_EQ(names.size(), columns);
    db.exec("CREATE DOMAIN D SMALLINT");
    // The separator carries the domain, giving "A0A D,A0B D,...", and the last name gets its own "
    // D". At six characters a column the whole statement is 60,016 characters long.
    db.exec("CREATE TABLE T (" + names.join(" D,") + " D)");
    // The loop runs inside the server, so 100 rows need one call. A00 is one of the generated
    // names; the columns not named in the INSERT become NULL by default.
    db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                           "INSERT INTO T (A00) VALUES (NULL); I = I + 1; END END")
                .arg(rows));
    {
        // The engine's own memory for the table (its metadata, a statement of its columns)
        // comes before the measure: a first fetch of one row.
        Query warm;
        warm.set_connection(&db.connection());
        warm.set_sql("SELECT FIRST 1 * FROM T");
        warm.open();
        ASSERT_EQ(warm.record_count(), 1);
    }
    reset_peak();
    // The peak is reset first and the current size read next, so that the later peak is compared
    // with the state just before the fetch. The check below stops the test if status_kib gave -1
    // or 0.
    const long before = status_kib("VmRSS:");
    ASSERT_GT(before, 0);
    {
        Query q;
        q.set_connection(&db.connection());
        q.set_sql("SELECT * FROM T");
        q.open();
        // The names are checked at both ends of the list, so a shifted or cut column list would
        // show.
        ASSERT_EQ(q.field_count(), columns);
        EXPECT_EQ(q.field_def(0).name, names.front());
        EXPECT_EQ(q.field_def(columns - 1).name, names.back());
        // Asking for the count makes the query fetch the rows still outstanding, so the whole
        // table is in memory from here on.
        EXPECT_EQ(q.record_count(), rows);
        // Every 97th column is sampled, 0 to 9991, which makes 104 checks a row and 10,400 in all.
        // Adding a bool counts the non-null ones, so a single EXPECT after the loop is enough.
        int non_null = 0, seen = 0;
        for (q.first(); !q.eof(); q.next(), ++seen)
            for (int c = 0; c < columns; c += 97) non_null += !q.field(c).is_null();
        EXPECT_EQ(seen, rows);
        EXPECT_EQ(non_null, 0);
        EXPECT_TRUE(q.field(columns - 1).is_null());
    }
    // The query is already destroyed here, but VmHWM is a high-water mark and still shows the peak
    // it caused. Both figures are in KiB, hence the division.
    const long grown_mib = (status_kib("VmHWM:") - before) / 1024;
    std::printf("peak memory growth while fetching %d rows of %d null columns: %ld MiB\n", rows, columns, grown_mib);
    // A sanitizer's red zones, held-back blocks and shadow memory make any figure larger.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // 1,000,000 null values of a QVariant each are about 31 MiB; the statement, its
    // descriptions and buffers of 10,000 columns and the heap's own room take less than
    // as much again (whatever tests ran before in the process).
    const long values_mib = long(rows) * columns * long(sizeof(QVariant)) >> 20;
    // With a QVariant of 32 bytes the values take 32,000,000 bytes, which the shift by 20 turns
    // into 30 MiB, so the limit is 90 MiB.
    EXPECT_LT(grown_mib, 3 * values_mib);
#endif
}

// Rows hold 0 to 499 and come in sets of 50. Opening fetches the first set; sixty steps land on
// the row with ID 60, which lies in the second set, so 100 are held. record_count then has to read
// to the end, which closes the cursor.
TEST(DbQuery, OnDemandFetchingReadsRowsetsAsTheCursorMoves) {
    TempDatabase db;
    db.exec("CREATE TABLE T (ID INTEGER)");
    db.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 500) DO BEGIN "
            "INSERT INTO T VALUES (:I); I = I + 1; END END");
    Query q;
    q.set_connection(&db.connection());
    q.set_rowset_size(50);
    q.set_sql("SELECT ID FROM T ORDER BY ID");
    q.open();
    EXPECT_EQ(q.fetched_count(), 50);
    // Rows are still waiting on the server, so the cursor stays open and counts as one open
    // dataset.
    EXPECT_EQ(db.connection().open_dataset_count(), 1);
    for (int i = 0; i < 60; ++i) q.next();
    EXPECT_EQ(q["ID"].as_integer(), 60);
    EXPECT_EQ(q.fetched_count(), 100);
    EXPECT_EQ(q.record_count(), 500);
    EXPECT_EQ(db.connection().open_dataset_count(), 0);  // exhausted cursor is closed
    EXPECT_FALSE(db.connection().transaction()->active());  // and its auto transaction ended
}

// The rows of table T as another connection sees them.
qint64 rows_of_t(Connection& c) {
    // The count is selected anew by a local Query on each call, so nothing read earlier is reused.
    Query q;
    q.set_connection(&c);
    q.set_sql("SELECT COUNT(*) FROM T");
    q.open();
    return q.field(0).as_integer();
}

TEST(DbQuery, AutoCommitOutsideExplicitTransactionAndRollbackInside) {
    TempDatabase db;
    db.exec("CREATE TABLE T (ID INTEGER)");
    auto other = db.open_second("TEST_SECOND_AUTOCOMMIT");
    auto count_other = [&] { return rows_of_t(*other); };
    db.exec("INSERT INTO T VALUES (1)");
    // No transaction was started by the caller, so the insert is committed as soon as it has run
    // and the other connection sees it.
    EXPECT_EQ(count_other(), 1);

    // This is the connection's own transaction, the one db.exec runs in. Once started explicitly,
    // statements no longer commit by themselves.
    Transaction* t = db.connection().transaction();
    t->start();
    db.exec("INSERT INTO T VALUES (2)");
    EXPECT_EQ(count_other(), 1);  // not yet committed
    t->rollback();
    EXPECT_EQ(count_other(), 1);
    t->start();
    db.exec("INSERT INTO T VALUES (3)");
    t->commit();
    // Rows 1 and 3 remain; row 2 went with the rollback.
    EXPECT_EQ(count_other(), 2);
}

// COMMIT and ROLLBACK run as statements end the transaction they ran in: the query then
// holds no transaction of the client, and the next statements start their own.
TEST(DbQuery, ACommitOrRollbackStatementEndsItsTransactionAndTheNextStatementsRun) {
    TempDatabase db;
    db.exec("CREATE TABLE T (ID INTEGER)");
    auto other = db.open_second("TEST_SECOND_END_STATEMENT");
    auto count_other = [&] { return rows_of_t(*other); };
    // rows_after is the running total of committed rows: row 1 is committed, row 2 rolled back, so
    // the total stays 1, and row 3 committed makes 2. The last COMMIT also shows that a
    // transaction can be started again after a ROLLBACK statement.
    const struct {
        const char* end;
        int rows_after;
    } cases[] = {{"COMMIT", 1}, {"ROLLBACK", 1}, {"COMMIT", 2}};
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        Transaction* t = db.connection().transaction();
        t->start();
        db.exec(QStringLiteral("INSERT INTO T VALUES (%1)").arg(++id));
        Query end;
        end.set_connection(&db.connection());
        end.set_sql(c.end);
        end.exec_sql();
        EXPECT_FALSE(t->active());
        EXPECT_EQ(count_other(), c.rows_after);
    }
    // With no transaction started, this insert commits by itself and brings the total from 2 to 3.
    db.exec("INSERT INTO T VALUES (10)");
    EXPECT_EQ(count_other(), 3);
}

// Each statement fails with a message holding its text, and leaves no transaction open.
struct FailingStatement {
    QString sql;
    // A part of the expected error text, matched with regard to case.
    QString message;
};
// The one Query is reused for every case, so each statement also shows that the failure before it
// left the query usable. count_rows is passed on to exec_sql, which lets callers cover both
// counted and uncounted execution. Call it with no transaction started, since each case expects
// the connection's own transaction to be inactive afterwards.
void expect_each_fails(TempDatabase& db, Query& q, bool count_rows, const std::vector<FailingStatement>& cases) {
    for (const FailingStatement& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        q.set_sql(c.sql);
        try {
            q.exec_sql(count_rows);
            ADD_FAILURE() << "ran";
        } catch (const DbException& e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        }
        EXPECT_FALSE(db.connection().transaction()->active());
    }
}

TEST(DbQuery, SchemaChangesRunInTheirTransactionAndFailClearly) {
    TempDatabase db;
    auto other = db.open_second("TEST_SECOND_SCHEMA");
    auto tables_seen_by_other = [&] {
        Query q;
        q.set_connection(other.get());
        // STARTING WITH takes the underscore literally, whereas LIKE would treat it as a wildcard.
        // The prefix also catches S_B, S_C and S_D, should one of them be created by mistake.
        q.set_sql("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'S_'");
        q.open();
        return q.field(0).as_integer();
    };
    Query q;
    q.set_connection(&db.connection());
    // The leading blanks and the lower-case keyword must not keep the statement from being run as
    // a schema change. A counted run of one gives 0 and no columns.
    q.set_sql("  create table S_A (ID INTEGER, NAZIV VARCHAR(20) CHARACTER SET WIN1250 DEFAULT 'Čšž')");
    EXPECT_EQ(q.exec_sql(), 0);
    EXPECT_EQ(q.field_count(), 0);
    EXPECT_EQ(tables_seen_by_other(), 1);
    q.set_sql("ALTER TABLE S_A ADD X INTEGER");
    // Without counting the result is -1, which sets "not counted" apart from "no rows affected".
    EXPECT_EQ(q.exec_sql(false), -1);

    // Inside the caller's transaction the change goes with its rollback.
    Transaction* t = db.connection().transaction();
    t->start();
    q.set_sql("CREATE TABLE S_B (ID INTEGER)");
    q.exec_sql();
    t->rollback();
    EXPECT_EQ(tables_seen_by_other(), 1);

    // The text with a zero character must be refused as a whole: neither the CREATE before it nor
    // the DROP after it may run. The count after these cases, still 1, shows that S_A survived and
    // no other S_ table appeared.
    expect_each_fails(db, q, true, {
        {"CREATE TABLE S_A (ID INTEGER)", "S_A"},
        {"DROP TABLE S_NONE", "S_NONE"},
        {"ALTER TABLE S_A ADD", "Unexpected end"},
        {QString("CREATE TABLE S_C (ID INTEGER)") + QChar(0) + "; DROP TABLE S_A", "NUL"},
        {QString::fromUtf8("CREATE TABLE S_D (N VARCHAR(5) DEFAULT 'Ω')"), "WIN1250"},
    });
    EXPECT_EQ(tables_seen_by_other(), 1);
    auto cols = db.query("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'S_A'");
    // ID, NAZIV and the X added above; the failed ALTER added nothing.
    EXPECT_EQ(cols->field(0).as_integer(), 3);
}

TEST(DbQuery, UncountedWritesGiveWhatTheyGaveAndFailClearly) {
    TempDatabase db;
    db.exec("CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(20))");
    auto other = db.open_second("TEST_SECOND_WRITES");
    auto seen_by_other = [&](const QString& where) {
        Query q;
        q.set_connection(other.get());
        q.set_sql("SELECT COUNT(*) FROM W WHERE " + where);
        q.open();
        return q.field(0).as_integer();
    };
    Query q;
    q.set_connection(&db.connection());
    // The runs build on each other, so their order matters. Rows 1 and 2 are inserted, both get
    // the name 'returning', row 2 becomes 'Tri', and row 3 is inserted and deleted again. The word
    // 'returning' inside a literal must not be taken for a RETURNING clause, so that run is
    // expected to give back no row.
    struct Run {
        const char* sql;
        bool count;
        qint64 affected;
        const char* returned;  // the first column of the row given back, or none
    } runs[] = {
        {"INSERT INTO W VALUES (1, 'Ena')", false, -1, nullptr},
        {"insert into W values (2, 'Dva')", true, 1, nullptr},
        {"UPDATE W SET NAZIV = 'returning' WHERE ID >= 1", false, -1, nullptr},
        {"UPDATE W SET NAZIV = 'Tri' WHERE ID = 2 RETURNING NAZIV", false, -1, "Tri"},
        {"INSERT INTO W VALUES (3, 'Š') RETURNING ID", false, -1, "3"},
        {"DELETE FROM W WHERE ID = 3", false, -1, nullptr},
        {"DELETE FROM W WHERE ID = 99", true, 0, nullptr},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.sql);
        q.set_sql(r.sql);
        // An uncounted run gives -1 whether or not it returns a row; a counted DELETE that matches
        // nothing gives 0.
        EXPECT_EQ(q.exec_sql(r.count), r.affected);
        if (r.returned) {
            ASSERT_EQ(q.field_count(), 1);
            ASSERT_EQ(q.rows().size(), 1u);
            EXPECT_EQ(q.rows().front()[0].toString(), QString::fromUtf8(r.returned));
        } else {
            // The same Query is used throughout, so a write after a RETURNING statement must not
            // still show the columns or row of the earlier one.
            EXPECT_EQ(q.field_count(), 0);
            EXPECT_TRUE(q.rows().empty());
        }
    }
    EXPECT_EQ(seen_by_other("ID = 1 AND NAZIV = 'returning'"), 1);
    EXPECT_EQ(seen_by_other("ID = 2 AND NAZIV = 'Tri'"), 1);
    EXPECT_EQ(seen_by_other("ID = 3"), 0);

    // Inside the caller's transaction a write goes with its rollback.
    Transaction* t = db.connection().transaction();
    t->start();
    q.set_sql("INSERT INTO W VALUES (4, 'Štiri')");
    q.exec_sql(false);
    t->rollback();
    EXPECT_EQ(seen_by_other("ID = 4"), 0);

    expect_each_fails(db, q, false, {
        {"INSERT INTO W VALUES (1, 'Spet')", "PRIMARY"},
        {"INSERT INTO W (NAZIV) VALUES ('Brez')", "ID"},
        {"UPDATE W SET NAZIV = ? WHERE ID = 1", ""},
        {"DELETE FROM NI_TABELE", "NI_TABELE"},
        {QString("DELETE FROM W WHERE ID = 5") + QChar(0) + " OR 1 = 1", "NUL"},
        {QString::fromUtf8("UPDATE W SET NAZIV = 'Ω'"), "WIN1250"},
    });
    // Had the text after the zero character been run, its OR 1 = 1 would have deleted both rows.
    EXPECT_EQ(seen_by_other("1 = 1"), 2);
    // The refused UPDATE has no WHERE, so the old name of row 1 shows that it changed nothing.
    EXPECT_EQ(seen_by_other("ID = 1 AND NAZIV = 'returning'"), 1);
}

TEST(DbTransaction, AReadOnlyTransactionReadsCommittedRowsAndTheServerRefusesAnUpdate) {
    TempDatabase db;
    db.exec("CREATE TABLE T (ID INTEGER, NAZIV VARCHAR(10))");
    db.exec("INSERT INTO T VALUES (1, 'prej')");
    auto other = db.open_second("TEST_SECOND_READ_ONLY");
    // A second transaction on the same connection, beside the connection's own. The flags are set
    // before start, because the server fixes read-only access when the transaction begins. Being
    // explicit, it stays open when the query closes, so the later reads run inside the same one.
    Transaction read_only(&db.connection());
    read_only.set_read_only(true);
    read_only.set_explicit(true);
    read_only.start();
    Query q;
    q.set_connection(&db.connection());
    q.set_transaction(&read_only);
    q.set_sql("SELECT NAZIV FROM T WHERE ID = 1");
    q.open();
    EXPECT_EQ(q.field(0).as_string(), "prej");
    q.close();

    // Read committed: another attachment's commit is seen inside the same transaction.
    Query w;
    w.set_connection(other.get());
    w.set_sql("UPDATE T SET NAZIV = 'potem' WHERE ID = 1");
    EXPECT_EQ(w.exec_sql(), 1);
    // Opening again runs the same text anew; the row fetched before would still say 'prej'.
    q.open();
    EXPECT_EQ(q.field(0).as_string(), "potem");
    q.close();

    Query u;
    u.set_connection(&db.connection());
    u.set_transaction(&read_only);
    for (const char* sql : {"UPDATE T SET NAZIV = 'x' WHERE ID = 1", "INSERT INTO T VALUES (2, 'y')",
                            "DELETE FROM T"}) {
        SCOPED_TRACE(sql);
        u.set_sql(sql);
        try {
            u.exec_sql();
            ADD_FAILURE() << "a read-only transaction ran " << sql;
        } catch (const DbException& e) {
            EXPECT_EQ(e.gds_code(), 335544361L) << e.message().toStdString();  // isc_read_only_trans
            EXPECT_TRUE(e.message().contains("read-only", Qt::CaseInsensitive)) << e.message().toStdString();
        }
    }
    // A refused statement does not end an explicit transaction; that is left to the caller, who
    // commits it next.
    EXPECT_TRUE(read_only.active());
    read_only.commit();
    // One row, still named 'potem', rules out all three refused writes at once. MAX lets the name
    // stand beside COUNT without a GROUP BY.
    auto check = db.query("SELECT COUNT(*), MAX(NAZIV) FROM T");
    EXPECT_EQ(check->field(0).as_integer(), 1);
    EXPECT_EQ(check->field(1).as_string(), "potem");

    // The flag holds for the next start; switched off, the same transaction writes.
    read_only.set_read_only(false);
    read_only.start();
    u.set_sql("UPDATE T SET NAZIV = 'z'");
    EXPECT_EQ(u.exec_sql(), 1);
    read_only.commit();
}

TEST(DbQuery, TheStatementTypeIsReadWithoutRunningTheStatement) {
    TempDatabase db;
    db.exec("CREATE TABLE T (ID INTEGER)");
    db.exec("CREATE PROCEDURE P RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END");
    const struct {
        const char* sql;
        StatementType type;
    } cases[] = {
        {"SELECT ID FROM T", StatementType::Select},
        {"SELECT ID FROM T FOR UPDATE", StatementType::SelectForUpdate},
        {"INSERT INTO T VALUES (1)", StatementType::Insert},
        {"UPDATE T SET ID = 2", StatementType::Update},
        {"DELETE FROM T", StatementType::Delete},
        {"CREATE TABLE U (ID INTEGER)", StatementType::Ddl},
        {"EXECUTE PROCEDURE P", StatementType::ExecProcedure},
        {"EXECUTE BLOCK AS BEGIN DELETE FROM T; END", StatementType::ExecProcedure},
    };
    db.exec("CREATE GENERATOR G");
    // The row must be there before the loop: an UPDATE or DELETE that really ran would leave no
    // row with ID 5.
    db.exec("INSERT INTO T VALUES (5)");
    Query q;
    q.set_connection(&db.connection());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        q.set_sql(c.sql);
        // Compared as int so that a mismatch is printed as numbers.
        EXPECT_EQ(static_cast<int>(q.statement_type()), static_cast<int>(c.type));
    }
    // Nothing ran: the row is there, the table U was not made, no transaction is left.
    auto check = db.query("SELECT COUNT(*) FROM T WHERE ID = 5");
    EXPECT_EQ(check->field(0).as_integer(), 1);
    check = db.query("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'");
    EXPECT_EQ(check->field(0).as_integer(), 0);
    EXPECT_FALSE(db.connection().transaction()->active());

    // Finding the type means asking the server to prepare the text, so a syntax error shows up
    // here too, and must end the transaction used for it.
    q.set_sql("SELEC 1");
    EXPECT_THROW(q.statement_type(), DbException);
    EXPECT_FALSE(db.connection().transaction()->active());
}

TEST(DbQuery, ASelectOnlyQueryRefusesOtherStatementsBeforeTheyRun) {
    TempDatabase db;
    db.exec("CREATE TABLE T (ID INTEGER)");
    db.exec("INSERT INTO T VALUES (1)");
    Query q;
    q.set_connection(&db.connection());
    q.set_select_only(true);
    for (const char* sql : {"DELETE FROM T", "EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN DELETE FROM T; N = 1; "
                                              "SUSPEND; END",
                            "UPDATE T SET ID = 2 RETURNING ID", "SELECT ID FROM T FOR UPDATE"}) {
        SCOPED_TRACE(sql);
        q.set_sql(sql);
        // Refused by its type, or (a selectable block that writes) by the read-only transaction.
        try {
            q.open();
            // Fetching is part of the try so that a refusal raised while rows are being read
            // counts as well as one raised by open.
            q.fetch_all();
            ADD_FAILURE() << "opened " << sql;
        } catch (const DbException& e) {
            EXPECT_TRUE(e.message().contains("SELECT") || e.gds_code() == 335544361L) << e.message().toStdString();
        }
        EXPECT_THROW(q.exec_sql(), DbException);
    }
    auto check = db.query("SELECT COUNT(*) FROM T WHERE ID = 1");
    EXPECT_EQ(check->field(0).as_integer(), 1);
    EXPECT_FALSE(db.connection().transaction()->active());
    // The refusals leave the query usable: the same object, still limited to SELECT, opens a plain
    // one.
    q.set_sql("SELECT ID FROM T");
    q.open();
    EXPECT_EQ(q.field(0).as_integer(), 1);
}

TEST(DbConnection, BadFilesGiveClearErrors) {
    test::TempDatabase db;
    const QString not_db = db.folder() + "/garbage.fdb";
    {
        // The inner scope closes the file, so its 20,000 bytes are on disk before a connection
        // tries to open it.
        QFile f(not_db);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20000, 'g'));
    }
    struct Case {
        QString path;
        // The expected server code; 0 means that the code is not compared, only that some message
        // is given.
        long gds;
    } cases[] = {{db.folder() + "/missing.fdb", 335544344}, {not_db, 0}};
    for (const auto& c : cases) {
        // Created anew on each pass and destroyed at its end, so the second case can use the same
        // name.
        Connection conn("TEST_BAD_FILE");
        conn.definition().driver_name = "FB";
        conn.definition().set_param("DATABASE", c.path);
        try {
            conn.open();
            ADD_FAILURE() << "opened " << c.path.toStdString();
        } catch (const DbException& e) {
            EXPECT_FALSE(e.message().isEmpty());
            if (c.gds) {
                EXPECT_EQ(e.gds_code(), c.gds) << e.message().toStdString();
            }
        }
        EXPECT_FALSE(conn.connected());
    }
}

TEST(DbConnection, SqlSyntaxErrorThrowsWithServerText) {
    TempDatabase db;
    Query q;
    q.set_connection(&db.connection());
    q.set_sql("SELEC 1 FROM RDB$DATABASE");
    try {
        q.open();
        FAIL();
    } catch (const DbException& e) {
        EXPECT_TRUE(e.message().contains("Token unknown")) << e.message().toStdString();
    }
    EXPECT_FALSE(db.connection().transaction()->active());
}

TEST(DbConnection, RegistryFindsNamesWithoutRegardToCase) {
    // The connection is never opened: constructing it is enough to enter it in the registry, and
    // destroying it takes it out, as the inner scope shows.
    Connection c("Merko_Firme_Test");
    EXPECT_EQ(find_connection("MERKO_FIRME_TEST"), &c);
    EXPECT_EQ(find_connection("merko_firme_test"), &c);
    {
        Connection d("OTHER_TEST");
        EXPECT_EQ(find_connection("other_test"), &d);
    }
    EXPECT_EQ(find_connection("OTHER_TEST"), nullptr);
}

TEST(DbConnection, TheRegistryAnswersAfterConnectionsComeGoAndAreRenamed) {
    // Each name is looked up twice in a row, from this thread and from another one, after
    // every change: an answer kept from before the change must not come back.
    const auto seen_here_and_there = [](const QString& name) {
        Connection* here = find_connection(name);
        EXPECT_EQ(find_connection(name), here);
        // An address that is neither null nor a real connection, and is never dereferenced. If the
        // thread did not set it, the comparison would fail even where nullptr is expected.
        Connection* there = reinterpret_cast<Connection*>(1);
        // The first lookup gives the new thread an answer to keep, the second is the one checked.
        // The join makes it sound to read the captured variable afterwards.
        std::thread([&] {
            find_connection(name);
            there = find_connection(name);
        }).join();
        EXPECT_EQ(there, here);
        return here;
    };
    auto a = std::make_unique<Connection>("REGISTRY_TURNS");
    EXPECT_EQ(seen_here_and_there("REGISTRY_TURNS"), a.get());
    a.reset();
    EXPECT_EQ(seen_here_and_there("REGISTRY_TURNS"), nullptr);
    // The new object may get the address of the one just destroyed, which is why the lookup
    // between the two, expecting nullptr, matters.
    auto b = std::make_unique<Connection>("REGISTRY_TURNS");
    EXPECT_EQ(seen_here_and_there("REGISTRY_TURNS"), b.get());
    b->set_name("REGISTRY_TURNS_2");
    EXPECT_EQ(seen_here_and_there("REGISTRY_TURNS"), nullptr);
    EXPECT_EQ(seen_here_and_there("REGISTRY_TURNS_2"), b.get());
    // Takes the name that the rename set free, while b still lives under its new one.
    Connection c("REGISTRY_TURNS");
    EXPECT_EQ(seen_here_and_there("REGISTRY_TURNS"), &c);
    EXPECT_EQ(seen_here_and_there("registry_turns"), &c);
    // Removing b must take out its current name only and leave c, which now holds b's first name,
    // in place.
    b.reset();
    EXPECT_EQ(seen_here_and_there("REGISTRY_TURNS_2"), nullptr);
    EXPECT_EQ(seen_here_and_there("REGISTRY_TURNS"), &c);
}

TEST(DbConnection, ServerPartOfPaths) {
    // A single letter before the colon is a drive, so C:\data is local, but a longer name, an
    // address with a port or a leading double backslash marks a server. In "server:C:\data" the
    // first colon ends the host and the second belongs to the drive.
    struct {
        const char* path;
        bool server;
    } cases[] = {{"/data/x.fdb", false},        {"C:\\data\\x.fdb", false},   {"127.0.0.1/3051:/d/x.fdb", true},
                 {"server:C:\\data\\x.fdb", true}, {"\\\\srv\\share\\x.fdb", true}, {"localhost:/x.fdb", true},
                 {"", false}};
    for (const auto& c : cases) EXPECT_EQ(Connection::path_has_server(c.path), c.server) << c.path;
}

}  // namespace
}  // namespace zeter::db

namespace zeter::db {
namespace {

TEST(DbConnection, FileNamesWithSlovenianLettersOpen) {
    test::TempDatabase db;
    const QString path = db.folder() + QString::fromUtf8("/Čačke_šž.fdb");
    {
        Connection c("TEST_SLO_PATH");
        c.definition().driver_name = "FB";
        c.definition().set_param("DATABASE", path);
        c.definition().set_param("OpenMode", "Create");
        c.open();
    }
    // Looking the file up by the same QString shows that the name reached the file system with its
    // letters intact.
    EXPECT_TRUE(QFile::exists(path));
    Connection again("TEST_SLO_PATH_2");
    again.definition().driver_name = "FB";
    again.definition().set_param("DATABASE", path);
    // No OpenMode is set this time, so the existing file has to be found and opened under that
    // name.
    EXPECT_NO_THROW(again.open());
}

}  // namespace
}  // namespace zeter::db
