// NUMERIC(18,x) values of more digits than a double keeps: read, shown, and copied to
// another NUMERIC through the layer's parameters, straight from a query and through a
// memory dataset, as the database stores them.
#include "core/db/query.h"
#include "core/memdata/field_values.h"
#include "core/memdata/mem_dataset.h"
#include "core/text/scaled_decimal.h"
#include "testsupport/qt_print.h"
#include "testsupport/temp_database.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::TempDatabase;

// Checks that NUMERIC values of up to 19 digits keep every digit while they are read, shown,
// copied, saved and loaded, although a double holds only about 15 to 17. The fixture fills table T
// from a list of texts; copies then go to other tables straight from a query or through a memory
// dataset, and are compared as text written by the server. The tests after that need no database
// and work on the stored value itself: its conversions, streaming, parsing and comparison. One of
// them starts this same program again as a child process to load a saved table.
struct Stored {
    const char* a;  // NUMERIC(18,4)
    const char* b;  // NUMERIC(18,9)
    const char* c;  // NUMERIC(18,2)
    const char* shown_a;
};

// Each text as the server writes the stored value (CAST to VARCHAR).
const Stored kRows[] = {
    {"99999999999999.9999", "999999999.999999999", "9999999999999999.99", "99999999999999,9999"},
    {"-99999999999999.9999", "-999999999.999999999", "-9999999999999999.99", "-99999999999999,9999"},
    {"1234567890123.4567", "0.000000001", "1234567890123456.78", "1234567890123,4567"},
    {"8176441668080.3268", "-0.000000001", "0.01", "8176441668080,3268"},
    {"922337203685477.5807", "9223372036.854775807", "92233720368547758.07", "922337203685477,5807"},
    {"-922337203685477.5808", "123456789.123456789", "-92233720368547758.08", "-922337203685477,5808"},
    {"0.0001", "1.500000000", "12.50", "0,0001"},
    {"123456789012.3456", "0.000000000", "100000000000000.00", "123456789012,3456"},
};

// Shared by the source and both copy tables. If their scales differed, the server would convert
// the values and the texts could no longer match.
const char* kColumns = "ID INTEGER NOT NULL, A NUMERIC(18,4), B NUMERIC(18,9), C NUMERIC(18,2)";

// The server does the cast, so the values arrive as text and no numeric conversion on the client
// can hide a lost digit. The order by ID lets two results be compared as whole lists.
std::vector<QStringList> stored_texts(TempDatabase& db, const QString& table) {
    auto q = db.query("SELECT CAST(A AS VARCHAR(30)), CAST(B AS VARCHAR(30)), CAST(C AS VARCHAR(30)) FROM " + table +
                      " ORDER BY ID");
    std::vector<QStringList> rows;
    for (q->first(); !q->eof(); q->next())
        rows.push_back({q->field(0).as_string(), q->field(1).as_string(), q->field(2).as_string()});
    return rows;
}

// Takes any dataset, so a query and a memory table go through the same parameters. It starts with
// first(), so the source may stand anywhere beforehand, and it is left at its end.
void insert_each(db::Dataset& from, TempDatabase& db, const QString& table) {
    db::Query ins;
    ins.set_connection_name(db.connection_name());
    ins.set_param_create(true);
    ins.set_sql("INSERT INTO " + table + " (ID, A, B, C) VALUES (:ID, :A, :B, :C)");
    for (from.first(); !from.eof(); from.next()) {
        // The value is handed over as the variant the field gives. Going through as_double() would
        // turn 99999999999999.9999 into 100000000000000.
        for (const char* name : {"ID", "A", "B", "C"}) ins.set_param(name, from.field(QString::fromLatin1(name)).value());
        ins.exec_sql();
    }
}

class NumericExact : public ::testing::Test {
protected:
    // Runs before each test on a database of its own, so the FROM_ tables start empty.
    void SetUp() override {
        db.exec(QStringLiteral("CREATE TABLE T (%1)").arg(kColumns));
        db.exec(QStringLiteral("CREATE TABLE FROM_QUERY (%1)").arg(kColumns));
        db.exec(QStringLiteral("CREATE TABLE FROM_MEMORY (%1)").arg(kColumns));
        int id = 0;
        // IDs count from 1, so the row with ID 3 is kRows[2]. The digits are sent as quoted text
        // for the server to cast, which keeps the source rows independent of the parameters under
        // test.
        for (const Stored& r : kRows)
            db.exec(QStringLiteral("INSERT INTO T VALUES (%1, CAST('%2' AS NUMERIC(18,4)), CAST('%3' AS NUMERIC(18,9)), "
                                   "CAST('%4' AS NUMERIC(18,2)))")
                        .arg(++id)
                        .arg(r.a, r.b, r.c));
    }
    TempDatabase db;
};

TEST_F(NumericExact, CopiesCarryTheStoredIntegerAndTextsShowEveryDigit) {
    const std::vector<QStringList> stored = stored_texts(db, "T");
    // Must stop the test on a mismatch, because the loop below uses the same index for kRows.
    ASSERT_EQ(stored.size(), std::size(kRows));
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i], QStringList({kRows[i].a, kRows[i].b, kRows[i].c}));

    auto q = db.query("SELECT * FROM T ORDER BY ID");
    std::size_t i = 0;
    for (q->first(); !q->eof(); q->next(), ++i) {
        EXPECT_EQ(q->field(QString::fromLatin1("A")).as_string(), QString::fromLatin1(kRows[i].shown_a));
        // The nearest double still, for whoever reckons with it.
        EXPECT_EQ(q->field(QString::fromLatin1("A")).as_double(), QString::fromLatin1(kRows[i].a).toDouble()) << kRows[i].a;
    }
    // The loop above has run the query to its end; insert_each goes back to the first row.
    insert_each(*q, db, "FROM_QUERY");
    EXPECT_EQ(stored_texts(db, "FROM_QUERY"), stored);

    memdata::MemDataset mt;
    // The query stands at its end again here, so copy_from has to find the first row by itself.
    ASSERT_TRUE(mt.copy_from(*q)) << mt.last_error().toStdString();
    i = 0;
    for (mt.first(); !mt.eof(); mt.next(), ++i)
        EXPECT_EQ(mt.field(QString::fromLatin1("A")).as_string(), QString::fromLatin1(kRows[i].shown_a));
    // Ordered by its exact value among neighbours a double cannot tell apart.
    EXPECT_EQ(memdata::compare_values(numeric_variant(999999999999999999LL, 4), numeric_variant(999999999999999998LL, 4),
                                      db::FieldType::Numeric, false),
              1);
    // Saved and loaded again, the table still holds them.
    QTemporaryDir dir;
    const QString file = dir.filePath("zneski.tbl");
    ASSERT_TRUE(mt.save_to_file(file)) << mt.last_error().toStdString();
    // A second dataset, so that what it holds can only have come from the file.
    memdata::MemDataset loaded;
    ASSERT_TRUE(loaded.load_from_file(file)) << loaded.last_error().toStdString();
    insert_each(loaded, db, "FROM_MEMORY");
    // Covers the whole chain of query, memory table, file, second memory table and parameters; a
    // row lost on the way would show here too.
    EXPECT_EQ(stored_texts(db, "FROM_MEMORY"), stored);
}

// A value given as a double writes the nearest stored value, as before; a stored one goes
// into a NUMERIC of another scale and into a DOUBLE as the server converts it.
TEST_F(NumericExact, OtherTargetsTakeTheStoredValue) {
    db.exec("CREATE TABLE OTHER (A2 NUMERIC(18,2), D DOUBLE PRECISION, V VARCHAR(30))");
    // ID 3 holds 1234567890123.4567, whose four decimals make the rounding to two visible.
    auto q = db.query("SELECT A FROM T WHERE ID = 3");
    db::Query ins;
    ins.set_connection_name(db.connection_name());
    ins.set_param_create(true);
    ins.set_sql("INSERT INTO OTHER (A2, D, V) VALUES (:A2, :D, :V)");
    ins.set_param("A2", q->field(0).value());
    ins.set_param("D", q->field(0).value());
    ins.set_param("V", q->field(0).value());
    ins.exec_sql();
    auto back = db.query("SELECT CAST(A2 AS VARCHAR(30)), D, V FROM OTHER");
    // The last two decimals, 67, round .45 up to .46.
    EXPECT_EQ(back->field(0).as_string(), "1234567890123.46");
    // Doubles of this size lie about 0.00024 apart, so the fourth decimal cannot be expected back
    // exactly.
    EXPECT_NEAR(back->field(1).as_double(), 1234567890123.4567, 1e-3);
    EXPECT_EQ(back->field(2).as_string(), "1234567890123.4567");
}

// Run by SavedTableLoadsInAProgramThatMadeNone in a child process, which has made no
// stored value of its own before it loads the table.
TEST(ScaledDecimalChild, DISABLED_LoadsASavedTable) {
    const QString file = qEnvironmentVariable("ZETER_SAVED_TABLE");
    // The disabled prefix keeps this test out of normal runs; the variable also covers a run that
    // includes disabled tests but has no file to load.
    if (file.isEmpty()) GTEST_SKIP() << "only run as a child";
    memdata::MemDataset loaded;
    ASSERT_TRUE(loaded.load_from_file(file)) << loaded.last_error().toStdString();
    loaded.first();
    ASSERT_FALSE(loaded.eof());
    EXPECT_EQ(loaded.field(QStringLiteral("A")).as_string(), "99999999999999,9999");
    // Doubles just below 1e14 are about 0.016 apart, so the nearest one to 99999999999999.9999 is
    // 1e14 itself.
    EXPECT_EQ(loaded.field(QStringLiteral("A")).value().toDouble(), 1e14);
}

// This process makes a stored value before saving, so loading the table here would not show
// whether a fresh program can do it. The temporary directory has to live until the child has
// finished.
TEST(ScaledDecimalValue, SavedTableLoadsInAProgramThatMadeNone) {
    QTemporaryDir dir;
    const QString file = dir.filePath("zneski.tbl");
    memdata::MemDataset mt;
    ASSERT_TRUE(mt.add_field(QStringLiteral("A"), db::FieldType::Numeric, 0, 4));
    ASSERT_TRUE(mt.open());
    ASSERT_TRUE(mt.append_record({numeric_variant(999999999999999999LL, 4)}));
    ASSERT_TRUE(mt.save_to_file(file)) << mt.last_error().toStdString();
    QProcess child;
    // Starts from the full system environment, because a child given only the one variable would
    // lose settings such as its library path.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZETER_SAVED_TABLE", file);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same executable, limited to the one child test; the second flag is needed because
    // that test is disabled.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ScaledDecimalChild.DISABLED_LoadsASavedTable", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForFinished(240'000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is also 0 when the test was skipped or the filter matched nothing, so the
    // output must show that one test really passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// The stored form converts as the other kinds do, and streams (the exports' spill files).
TEST(ScaledDecimalValue, ConvertsComparesAndStreams) {
    const QVariant v = numeric_variant(-999999999999999999LL, 4);
    // A non-null pointer shows that the variant holds the exact integer and scale, not a double.
    ASSERT_NE(scaled_decimal_of(v), nullptr);
    bool ok = false;
    EXPECT_EQ(v.toDouble(&ok), -1e14);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v.toString(), "-99999999999999.9999");
    EXPECT_EQ(numeric_variant(12345, 2).typeId(), QMetaType::Double);  // a double holds it
    EXPECT_EQ(numeric_variant(12345, 2).toDouble(), 123.45);
    QByteArray bytes;
    {
        // The inner block ends the writing stream before the bytes are read.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << v;
    }
    QDataStream in(bytes);
    QVariant back;
    in >> back;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(back, v);
    // One more decimal means multiplying by ten, which overflows 64 bits, so there is no result.
    EXPECT_EQ(units_at_scale({INT64_MAX, 0}, 1), std::nullopt);
    // Halves go away from zero: -1.5 becomes -2, while -1.4 below becomes -1.
    EXPECT_EQ(units_at_scale({-15, 1}, 0), -2);
    EXPECT_EQ(units_at_scale({-14, 1}, 0), -1);
    EXPECT_EQ(compare_scaled({1, 18}, {0, 0}), 1);
    // Bringing both to scale 18 would overflow 64 bits, so the comparison has to manage without
    // such a plain conversion.
    EXPECT_EQ(compare_scaled({INT64_MAX, 0}, {INT64_MAX, 18}), 1);
    EXPECT_EQ(parse_scaled_decimal("9223372036854775808"), std::nullopt);
    // The lowest value has no positive counterpart in 64 bits, so reading the digits as a positive
    // number and negating it at the end would fail here.
    EXPECT_EQ(parse_scaled_decimal("-9223372036854775808"), (ScaledDecimal{INT64_MIN, 0}));
    EXPECT_EQ(parse_scaled_decimal("0,0000000000000000001"), std::nullopt);  // 19 decimals
    // A comma works as the decimal mark, and the whole part may be missing.
    EXPECT_EQ(parse_scaled_decimal("-,5"), (ScaledDecimal{-5, 1}));
    // A sign or a mark without digits is no number, and exponents and blanks between digits are
    // refused.
    for (const char* bad : {"", "-", ".", "1e5", "1.2.3", "12a", "1 000"})
        EXPECT_EQ(parse_scaled_decimal(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace zeter
