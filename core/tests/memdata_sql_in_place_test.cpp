// A query over one dataset reads its rows in place; it must give what the copied table gives
// (the copied table serves a query that names it with its schema): the same types, values, NULLs,
// ordering and comparisons.
#include "core/memdata/sql_over_datasets.h"

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace zeter::memdata {
namespace {

using db::FieldType;

void fill_with_every_type(MemDataset& ds) {
    ds.add_field("SIFRA", FieldType::Integer);
    ds.add_field("MALO", FieldType::SmallInt);
    ds.add_field("VELIKO", FieldType::BigInt);
    ds.add_field("ZNESEK", FieldType::Double);
    ds.add_field("CENA", FieldType::Numeric, 15, 2);
    ds.add_field("DA", FieldType::Boolean);
    ds.add_field("NAZIV", FieldType::VarChar, 20);
    ds.add_field("KODA", FieldType::Char, 3);
    ds.add_field("OPIS", FieldType::TextBlob);
    ds.add_field("DATUM", FieldType::Date);
    ds.add_field("URA", FieldType::Time);
    ds.add_field("CAS", FieldType::Timestamp);
    ASSERT_TRUE(ds.open());
    const QVariant null;
    const QList<QVariantList> rows{
        {1, 5, 9000000000LL, 1.5, 10.25, true, QStringLiteral("čaj"), "A", "dolgo besedilo", QDate(2024, 3, 5),
         QTime(13, 4, 5, 120), QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5, 120))},
        {2, -7, -1LL, 2.0, 3.0, false, QStringLiteral("Čebula"), "B", "", QDate(2024, 3, 4), QTime(0, 0),
         QDateTime(QDate(2024, 3, 31), QTime(2, 30))},
        {3, null, null, null, null, null, null, null, null, null, null, null},
        {4, 0, 0LL, -0.5, 0.0, true, QStringLiteral("Dinja"), "C", "žito", QDate(1999, 12, 31), QTime(23, 59, 59, 999),
         QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC)},
        {5, 5, 2LL, 1.5, 10.25, false, QStringLiteral("cvet"), "A", "Zelje", QDate(2024, 3, 5), QTime(13, 4, 5, 120),
         QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5, 120))},
        {6, 1, 3LL, 100.0, 99.99, true, QString(), "", null, QDate(2024, 2, 29), QTime(12, 0), null},
    };
    for (const QVariantList& r : rows) ASSERT_TRUE(ds.append_record(r)) << ds.last_error().toStdString();
}

// One field set to the value it has: a change all the same.
void touch_first_row(MemDataset& ds) {
    ds.first();
    const QVariant code = ds.field(0).value();
    ASSERT_TRUE(ds.edit());
    ASSERT_TRUE(ds.set_value(0, code));
    ASSERT_TRUE(ds.post());
}

struct ReadBack {
    bool ok = false;
    QString error;
    std::vector<std::tuple<QString, FieldType, int>> fields;
    std::vector<db::Row> rows;
    bool operator==(const ReadBack&) const = default;
};

ReadBack read_back(MemDataset& ds, const QString& sql, const QVariantList& params = {}) {
    SqlOverDatasets engine;
    engine.add_dataset(ds);
    MemDataset result;
    ReadBack s;
    s.ok = engine.open(sql, result, params);
    s.error = engine.error_message();
    for (const db::FieldDef& f : result.field_defs()) s.fields.emplace_back(f.name, f.type, f.size);
    s.rows = result.rows();
    return s;
}

TEST(MemdataSqlInPlace, AQueryReadingTheDatasetInPlaceGivesWhatTheCopyGives) {
    MemDataset ds("T");
    fill_with_every_type(ds);
    struct Case {
        const char* sql;
        QVariantList params;
        int rows;
    };
    const Case cases[] = {
        {"SELECT * FROM T ORDER BY rowid", {}, 6},
        {"SELECT * FROM T", {}, 6},
        {"SELECT SIFRA, typeof(MALO), typeof(VELIKO), typeof(ZNESEK), typeof(CENA), typeof(DA), typeof(NAZIV), "
         "typeof(OPIS), typeof(DATUM), typeof(URA), typeof(CAS) FROM T ORDER BY SIFRA",
         {}, 6},
        {"SELECT NAZIV, SIFRA FROM T ORDER BY NAZIV, SIFRA", {}, 6},
        {"SELECT NAZIV, SIFRA FROM T ORDER BY NAZIV DESC, SIFRA", {}, 6},
        {"SELECT SIFRA FROM T WHERE SIFRA = '2' OR NAZIV = 'čaj' OR CENA = '99.99' ORDER BY 1", {}, 3},
        {"SELECT SIFRA, DATUM FROM T WHERE DATUM >= '05.03.2024' ORDER BY DATUM DESC, SIFRA", {}, 2},
        {"SELECT SIFRA, CAS FROM T WHERE CAS < #05.03.2024 12:00# ORDER BY CAS, SIFRA", {}, 1},
        {"SELECT DA, count(*), sum(ZNESEK), max(CAS), min(NAZIV), total(CENA) FROM T GROUP BY DA ORDER BY DA", {}, 3},
        {"SELECT upper(NAZIV), CENA * 2, ZNESEK / 2, URA, KODA || OPIS FROM T WHERE CENA IS NOT NULL ORDER BY URA, SIFRA",
         {}, 5},
        {"SELECT DISTINCT ZNESEK, CENA FROM T ORDER BY 1, 2", {}, 5},
        {"SELECT SIFRA FROM T WHERE ZNESEK BETWEEN ? AND ? ORDER BY ZNESEK DESC, SIFRA", {1, 3.5}, 3},
        {"SELECT rowid, SIFRA FROM T WHERE rowid IN (2, 5) ORDER BY rowid DESC", {}, 2},
        {"SELECT NAZIV FROM T WHERE NAZIV LIKE 'C%' ORDER BY 1", {}, 1},
        {"SELECT MALO, VELIKO, DA FROM T WHERE MALO > ? AND DA ORDER BY SIFRA LIMIT 1 OFFSET 1", {0}, 1},
        {"SELECT x.NAZIV, x.SIFRA FROM T AS x WHERE x.SIFRA > 1 ORDER BY x.NAZIV DESC;", {}, 5},
        {"SELECT (SELECT max(SIFRA) FROM T) + 1 AS NASLEDNJA", {}, 1},
        {"SELECT NI_POLJA FROM T", {}, -1},
    };
    for (const Case& c : cases) {
        const QString in_place = QString::fromUtf8(c.sql);
        SCOPED_TRACE(in_place.toStdString());
        QString copied = in_place;
        copied.replace(QStringLiteral("FROM T"), QStringLiteral("FROM main.T"));  // not read in place
        // Each query on a dataset just changed, so that neither finds a table kept by the other.
        const ReadBack first = read_back(ds, in_place, c.params);
        touch_first_row(ds);
        const ReadBack second = read_back(ds, copied, c.params);
        touch_first_row(ds);
        EXPECT_EQ(first, second);
        EXPECT_EQ(first.ok, c.rows >= 0) << first.error.toStdString();
        if (c.rows >= 0) {
            EXPECT_EQ(first.rows.size(), static_cast<std::size_t>(c.rows));
        }
    }
}

// An ORDER BY of the table's own columns is read in that order instead of being sorted by
// SQLite: the rows come as the copy's sort gives them, rows of equal terms in their own order,
// NULLs first ascending and last descending; min() and max() and aggregates see the same rows.
TEST(MemdataSqlInPlace, RowsReadInTheOrderOfTheQueryComeAsTheCopySortsThem) {
    MemDataset ds("T");
    fill_with_every_type(ds);
    // Each row twice more, under new codes: many rows of equal terms.
    const std::vector<db::Row> first_rows = ds.rows();
    for (int copy = 1; copy <= 2; ++copy)
        for (const db::Row& r : first_rows) {
            QVariantList values(r.begin(), r.end());
            values[0] = values[0].toInt() + 10 * copy;
            ASSERT_TRUE(ds.append_record(values)) << ds.last_error().toStdString();
        }
    const char* const queries[] = {
        "SELECT SIFRA FROM T ORDER BY DA",
        "SELECT SIFRA FROM T ORDER BY DA DESC",
        "SELECT SIFRA, NAZIV FROM T ORDER BY NAZIV",
        "SELECT SIFRA, NAZIV FROM T ORDER BY NAZIV DESC",
        "SELECT SIFRA FROM T ORDER BY DA, ZNESEK DESC, NAZIV",
        "SELECT SIFRA FROM T ORDER BY KODA, rowid DESC",
        "SELECT SIFRA FROM T ORDER BY URA DESC, DATUM",
        "SELECT SIFRA FROM T ORDER BY CAS",
        "SELECT SIFRA FROM T ORDER BY CENA, MALO DESC",
        "SELECT SIFRA FROM T ORDER BY VELIKO DESC, OPIS",
        "SELECT SIFRA FROM T WHERE ZNESEK > 1 ORDER BY ZNESEK LIMIT 4 OFFSET 1",
        "SELECT SIFRA FROM T WHERE KODA = 'A' ORDER BY NAZIV DESC",
        "SELECT SIFRA FROM T ORDER BY NAZIV COLLATE BINARY, SIFRA",
        "SELECT SIFRA FROM T ORDER BY NAZIV NULLS LAST",
        "SELECT SIFRA FROM T ORDER BY 1 DESC",
        "SELECT min(NAZIV) FROM T",
        "SELECT max(NAZIV) FROM T",
        "SELECT min(CAS) FROM T WHERE SIFRA > 1",
        "SELECT max(DATUM) FROM T",
        "SELECT min(ZNESEK), max(URA) FROM T",
        "SELECT group_concat(SIFRA) FROM T ORDER BY NAZIV",
        "SELECT SIFRA, row_number() OVER (ORDER BY DA) AS N FROM T ORDER BY SIFRA",
        "SELECT SIFRA, group_concat(SIFRA) OVER (ORDER BY NAZIV) AS G FROM T ORDER BY DA, SIFRA",
    };
    for (const char* q : queries) {
        const QString sql = QString::fromUtf8(q);
        SCOPED_TRACE(sql.toStdString());
        QString copied = sql;
        copied.replace(QStringLiteral("FROM T"), QStringLiteral("FROM main.T"));
        const ReadBack in_place = read_back(ds, sql);
        ASSERT_TRUE(in_place.ok) << in_place.error.toStdString();
        EXPECT_EQ(read_back(ds, sql), in_place);  // from the table kept, with its order
        touch_first_row(ds);
        EXPECT_EQ(read_back(ds, copied), in_place);
        touch_first_row(ds);
    }
}

// A value the table read in place cannot give (a blob) is met only while the query runs,
// after other rows were read: the query runs again on the copied table and gives what the copy
// gives, and so does the next query over the same dataset, also after a change to the value.
TEST(MemdataSqlInPlace, AQueryMeetingAValueOnlyTheCopyGivesRunsOnTheCopy) {
    MemDataset ds("T");
    ds.add_field("SIFRA", FieldType::Integer);
    ds.add_field("NAZIV", FieldType::VarChar, 10);
    ds.add_field("SLIKA", FieldType::Blob);
    ASSERT_TRUE(ds.open());
    const QVariant null;
    for (const QVariantList& r : QList<QVariantList>{{1, "a", null}, {2, "b", QByteArray("xy")}, {3, "c", null}})
        ASSERT_TRUE(ds.append_record(r)) << ds.last_error().toStdString();
    const char* const queries[] = {
        "SELECT SIFRA, SLIKA FROM T ORDER BY SIFRA",
        "SELECT SIFRA, length(SLIKA) AS N FROM T WHERE SIFRA >= 2",
        "SELECT NAZIV FROM T WHERE SLIKA IS NULL ORDER BY NAZIV",
        "SELECT NAZIV FROM T WHERE SIFRA <> 2 ORDER BY NAZIV",  // reads no blob
    };
    auto copied = [](QString sql) { return sql.replace(QStringLiteral("FROM T"), QStringLiteral("FROM main.T")); };
    for (const char* q : queries) {
        const QString sql = QString::fromUtf8(q);
        SCOPED_TRACE(sql.toStdString());
        const ReadBack first = read_back(ds, sql);
        ASSERT_TRUE(first.ok) << first.error.toStdString();
        EXPECT_EQ(read_back(ds, sql), first);  // from the table kept
        touch_first_row(ds);
        EXPECT_EQ(read_back(ds, copied(sql)), first);
        touch_first_row(ds);
    }
    const QString sql = QStringLiteral("SELECT SIFRA, SLIKA FROM T ORDER BY SIFRA");
    ASSERT_EQ(read_back(ds, sql).rows.size(), 3u);
    ds.first();
    ds.next();
    ASSERT_TRUE(ds.edit());
    ASSERT_TRUE(ds.set_value(2, QByteArray("zw")));
    ASSERT_TRUE(ds.post());
    const ReadBack after = read_back(ds, sql);
    ASSERT_EQ(after.rows.size(), 3u);
    EXPECT_EQ(after.rows[1], db::Row({2, QByteArray("zw")}));
    EXPECT_EQ(after.rows[2], db::Row({3, null}));
}

// The rows read in place are those of the dataset when the query runs: a kept table follows
// the dataset's changes, and a query into the dataset itself replaces its rows only at the end.
TEST(MemdataSqlInPlace, TheRowsReadAreTheDatasetsOwnAtEachQuery) {
    MemDataset ds("T");
    fill_with_every_type(ds);
    const QString sql = QStringLiteral("SELECT SIFRA, NAZIV FROM T WHERE SIFRA IN (2, 4, 5) ORDER BY NAZIV, SIFRA");
    const ReadBack before = read_back(ds, sql);
    ASSERT_TRUE(before.ok) << before.error.toStdString();
    EXPECT_EQ(read_back(ds, sql), before);  // from the kept table
    ds.first();
    ds.next();
    ASSERT_TRUE(ds.edit());
    ASSERT_TRUE(ds.set_value(6, QStringLiteral("Ajda")));
    ASSERT_TRUE(ds.post());
    const ReadBack after = read_back(ds, sql);
    ASSERT_FALSE(after.rows.empty());
    EXPECT_EQ(after.rows.front(), db::Row({2, QStringLiteral("Ajda")}));
    EXPECT_EQ(after.rows.size(), before.rows.size());

    SqlOverDatasets engine;
    engine.add_dataset(ds);
    ASSERT_TRUE(engine.open(QStringLiteral("SELECT NAZIV, SIFRA * 10 AS DESET FROM T WHERE SIFRA <= 2 ORDER BY SIFRA"), ds))
        << engine.error().toStdString();
    ASSERT_EQ(ds.rows().size(), 2u);
    EXPECT_EQ(ds.rows()[0], db::Row({QStringLiteral("čaj"), 10}));
    EXPECT_EQ(ds.rows()[1], db::Row({QStringLiteral("Ajda"), 20}));
}

}  // namespace
}  // namespace zeter::memdata
