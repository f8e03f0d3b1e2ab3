// How SQL over datasets copies a dataset into its table: in batches of rows, keeping each
// row's position, whatever the count; and for a query only the fields it names, which must
// never change what it gives.
#include "core/memdata/sql_over_datasets.h"

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

namespace zeter::memdata {
namespace {

using db::FieldType;

void fill_with_empty_names(MemDataset& ds, int rows) {
    ds.add_field("SIFRA", FieldType::Integer);
    ds.add_field("NAZIV", FieldType::VarChar, 20);
    ds.add_field("ZNESEK", FieldType::Double);
    ds.add_field("CAS", FieldType::Timestamp);
    ASSERT_TRUE(ds.open());
    for (int i = 1; i <= rows; ++i)
        ASSERT_TRUE(ds.append_record({i * 10, i % 3 ? QVariant(QStringLiteral("Naziv č%1").arg(i)) : QVariant(),
                                      i * 0.5, QDateTime(QDate(2024, 1, 1 + i % 28), QTime(8, i % 60, 1, i % 1000))}));
}

TEST(MemdataSqlCopy, EveryRowKeepsItsPositionAndValuesAcrossBatches) {
    for (const int count : {0, 1, 2, 31, 32, 33, 64, 65, 100, 1001}) {
        SCOPED_TRACE(count);
        MemDataset ds("T");
        fill_with_empty_names(ds, count);
        SqlOverDatasets sql;
        sql.add_dataset(ds);
        MemDataset result;
        ASSERT_TRUE(sql.open("SELECT rowid, SIFRA, NAZIV, ZNESEK, CAS FROM T ORDER BY rowid", result)) << sql.error().toStdString();
        ASSERT_EQ(result.rows().size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const db::Row& got = result.rows()[static_cast<std::size_t>(i)];
            const db::Row& held = ds.rows()[static_cast<std::size_t>(i)];
            ASSERT_EQ(got[0].toLongLong(), i + 1);
            ASSERT_EQ(db::Row(got.begin() + 1, got.end()), held) << "row " << i;
        }
    }
}

// A result ordered by a text gives the same text row after row; each row still holds its
// own value: the texts, a wider one after a run, one that no longer fits its field, and an
// edit of one row leaves the others as they were.
TEST(MemdataSqlCopy, RepeatedTextsOfAResultAreEachRowsOwnValue) {
    MemDataset ds("T");
    ds.add_field("SIFRA", FieldType::Integer);
    ds.add_field("KRAJ", FieldType::VarChar, 12);
    ASSERT_TRUE(ds.open());
    const QStringList towns{"Kranj", "Kranj", "Kranj", QString::fromUtf8("Škofja Loka"), "Kranj", "", "", "Kranjska"};
    for (int i = 0; i < towns.size(); ++i) ASSERT_TRUE(ds.append_record({i + 1, towns[i]}));
    SqlOverDatasets sql;
    sql.add_dataset(ds);
    MemDataset result;
    ASSERT_TRUE(sql.open("SELECT SIFRA, KRAJ FROM T ORDER BY rowid", result)) << sql.error().toStdString();
    ASSERT_EQ(result.rows().size(), std::size_t(towns.size()));
    for (int i = 0; i < towns.size(); ++i) EXPECT_EQ(result.rows()[std::size_t(i)][1].toString(), towns[i]) << i;
    result.first();
    result.next();
    ASSERT_TRUE(result.edit());
    ASSERT_TRUE(result.set_value(1, QStringLiteral("Jesenice")));
    ASSERT_TRUE(result.post());
    EXPECT_EQ(result.rows()[0][1].toString(), "Kranj");
    EXPECT_EQ(result.rows()[1][1].toString(), "Jesenice");
    EXPECT_EQ(result.rows()[2][1].toString(), "Kranj");

    // A text too long for the field's declared size after a run of the same shorter one:
    // the column is typed from all its values, as without the run.
    MemDataset longer("D");
    longer.add_field("KRAJ", FieldType::VarChar, 5);
    ASSERT_TRUE(longer.open());
    for (const char* t : {"Kranj", "Kranj", "Kranj"}) ASSERT_TRUE(longer.append_record({QString(t)}));
    SqlOverDatasets widened;
    widened.add_dataset(longer);
    MemDataset wide;
    ASSERT_TRUE(widened.open("SELECT KRAJ FROM D UNION ALL SELECT 'Kranjska Gora' ORDER BY 1", wide))
        << widened.error().toStdString();
    ASSERT_EQ(wide.rows().size(), 4u);
    EXPECT_EQ(wide.rows()[0][0].toString(), "Kranj");
    EXPECT_EQ(wide.rows()[2][0].toString(), "Kranj");
    EXPECT_EQ(wide.rows()[3][0].toString(), "Kranjska Gora");
}

TEST(MemdataSqlCopy, AChangeStatementOverManyRowsWritesBackToTheRightRows) {
    MemDataset ds("T");
    fill_with_empty_names(ds, 77);
    ds.set_filter([](const db::Row& r) { return r[0].toInt() % 20 != 0; });  // every other tenth row hidden
    SqlOverDatasets sql;
    sql.add_dataset(ds);
    ASSERT_TRUE(sql.execute("UPDATE T SET ZNESEK = SIFRA + 0.25 WHERE rowid % 2 = 1")) << sql.error().toStdString();
    EXPECT_EQ(sql.rows_affected(), 20);  // 39 visible rows, every odd position
    ds.set_filter({});
    ASSERT_EQ(ds.rows().size(), 77u);
    int visible = 0;
    for (const db::Row& r : ds.rows()) {
        const int code = r[0].toInt();
        if (code % 20 == 0) {
            EXPECT_EQ(r[2].toDouble(), code / 20.0) << code;  // hidden: untouched
            continue;
        }
        ++visible;
        EXPECT_EQ(r[2].toDouble(), visible % 2 == 1 ? code + 0.25 : code / 20.0) << code;
    }
}

// Fields and rows of a result.
struct QueryResult {
    std::vector<std::pair<QString, FieldType>> fields;
    std::vector<db::Row> rows;
    bool operator==(const QueryResult&) const = default;
};

std::ostream& operator<<(std::ostream& os, const QueryResult& s) {
    for (const auto& [name, type] : s.fields) os << name.toStdString() << ' ' << static_cast<int>(type) << "; ";
    return os << s.rows.size() << " rows";
}

QueryResult shown(const std::vector<db::Dataset*>& inputs, const QString& text, const QVariantList& params = {}) {
    SqlOverDatasets sql;
    for (db::Dataset* ds : inputs) sql.add_dataset(*ds);
    MemDataset result;
    QueryResult out;
    if (!sql.open(text, result, params)) {
        ADD_FAILURE() << sql.error().toStdString();
        return out;
    }
    for (const db::FieldDef& f : result.field_defs()) out.fields.emplace_back(f.name, f.type);
    out.rows = result.rows();
    return out;
}

class MemdataSqlUsedColumns : public ::testing::Test {
protected:
    void SetUp() override {
        sales.add_field("SIFRA", FieldType::Integer);
        sales.add_field("NAZIV", FieldType::VarChar, 20);
        sales.add_field("ZNESEK", FieldType::Double);
        sales.add_field("CAS", FieldType::Timestamp);
        sales.add_field("OPOMBA", FieldType::VarChar, 10);
        ASSERT_TRUE(sales.open());
        for (int i = 1; i <= 40; ++i)
            ASSERT_TRUE(sales.append_record({i % 7, QStringLiteral("N%1").arg(i % 5), i * 1.25,
                                             QDateTime(QDate(2024, 2, 1 + i % 9), QTime(9, 0)),
                                             i % 4 ? QVariant() : QVariant(QStringLiteral("op%1").arg(i))}));
        partners.add_field("SIFRA", FieldType::Integer);
        partners.add_field("IME", FieldType::VarChar, 20);
        partners.add_field("KRAJ", FieldType::VarChar, 20);
        ASSERT_TRUE(partners.open());
        for (int i = 0; i < 7; ++i)
            ASSERT_TRUE(partners.append_record({i, QStringLiteral("Ime %1").arg(i), i % 2 ? "Kranj" : "Celje"}));
    }
    MemDataset sales{"T"};
    MemDataset partners{"P"};
};

// A change that leaves the values as they were: the next query copies the tables afresh.
void touch(MemDataset& ds) {
    ds.first();
    const QVariant same = ds.field(0).value();
    ASSERT_TRUE(ds.edit() && ds.set_value(0, same) && ds.post()) << ds.last_error().toStdString();
}

// Each query, first over freshly copied tables, against itself with a comment holding a *,
// which copies every field.
TEST_F(MemdataSqlUsedColumns, AQueryGivesWhatItGivesOverEveryField) {
    const char* queries[] = {
        "SELECT NAZIV FROM T WHERE ZNESEK > 10 ORDER BY CAS, SIFRA DESC",
        "SELECT SIFRA FROM T ORDER BY OPOMBA, ZNESEK DESC",
        "SELECT ZNESEK + SIFRA AS V, upper(NAZIV) || OPOMBA FROM T ORDER BY 1",
        "SELECT SIFRA, (SELECT max(KRAJ) FROM P WHERE P.SIFRA = T.SIFRA) AS K FROM T ORDER BY ZNESEK",
        "SELECT IME FROM P WHERE EXISTS (SELECT 1 FROM T WHERE T.SIFRA = P.SIFRA AND T.OPOMBA IS NOT NULL) ORDER BY 1",
        "SELECT \"naziv\", [ZNESEK], `Cas`, t.\"OPOMBA\" FROM T t ORDER BY \"ZNESEK\"",
        "SELECT SIFRA -- what's this\n, NAZIV FROM T ORDER BY ZNESEK",
        "SELECT IME, NAZIV FROM T JOIN P USING (SIFRA) ORDER BY ZNESEK",
        "SELECT IME FROM T NATURAL JOIN P ORDER BY ZNESEK",
        "SELECT count(1) FROM T",
        "SELECT 1 FROM T, P WHERE 1 = 0",
        "SELECT KRAJ, count(1), sum(ZNESEK) FROM P LEFT JOIN T ON T.SIFRA = P.SIFRA GROUP BY KRAJ HAVING max(IME) > 'A'",
        "SELECT name, sql FROM sqlite_master ORDER BY name",
        "SELECT 'OPOMBA', \"IME\" FROM P WHERE KRAJ = ? ORDER BY SIFRA",
        "WITH x AS (SELECT SIFRA AS S, ZNESEK AS Z FROM T WHERE CAS >= '05.02.2024') SELECT S, sum(Z) FROM x GROUP BY S",
    };
    for (const char* q : queries) {
        SCOPED_TRACE(q);
        const QString text = QString::fromUtf8(q);
        const QVariantList params = text.contains('?') ? QVariantList{QStringLiteral("Kranj")} : QVariantList{};
        touch(sales);
        touch(partners);
        const QueryResult some = shown({&sales, &partners}, text, params);
        const QueryResult all = shown({&sales, &partners}, text + QStringLiteral("\n/* every field */"), params);
        EXPECT_FALSE(some.fields.empty());
        EXPECT_EQ(some, all);
    }
}

// Queries over unchanged datasets, each naming other fields than the last: the tables kept
// from one must never miss a field the next needs.
TEST_F(MemdataSqlUsedColumns, KeptTablesAlwaysHoldTheFieldsTheNextQueryNames) {
    auto values_of = [&](const QString& field) {
        std::vector<QVariant> out;
        const int at = sales.field_index(field);
        for (const db::Row& r : sales.rows()) out.push_back(r[static_cast<std::size_t>(at)]);
        return out;
    };
    auto column_of = [](const QueryResult& s, std::size_t c) {
        std::vector<QVariant> out;
        for (const db::Row& r : s.rows) out.push_back(r[c]);
        return out;
    };
    const QStringList sequence[] = {{"NAZIV"}, {"NAZIV", "ZNESEK"}, {"CAS"}, {"SIFRA", "OPOMBA", "NAZIV"}, {"ZNESEK"}};
    for (int pass = 0; pass < 2; ++pass) {
        for (const QStringList& fields : sequence) {
            SCOPED_TRACE(fields.join(',').toStdString());
            const QueryResult s = shown({&sales}, "SELECT " + fields.join(", ") + " FROM T ORDER BY rowid");
            ASSERT_EQ(s.fields.size(), static_cast<std::size_t>(fields.size()));
            for (qsizetype c = 0; c < fields.size(); ++c)
                EXPECT_EQ(column_of(s, static_cast<std::size_t>(c)), values_of(fields[c]));
        }
        const QueryResult every = shown({&sales}, "SELECT * FROM T");
        EXPECT_EQ(every.rows, sales.rows());
        EXPECT_EQ(every.fields.size(), sales.field_defs().size());
    }
    // A * after a query naming one field.
    for (const char* every : {"SELECT * FROM T ORDER BY rowid", "SELECT t.* FROM T t ORDER BY rowid"}) {
        touch(sales);
        EXPECT_EQ(shown({&sales}, "SELECT NAZIV FROM T").rows.size(), sales.rows().size());
        EXPECT_EQ(shown({&sales}, every).rows, sales.rows()) << every;
    }
    // A field named only after a change is seen with the change.
    sales.first();
    ASSERT_TRUE(sales.edit() && sales.set_value("OPOMBA", "novo") && sales.post());
    const QueryResult s = shown({&sales}, "SELECT OPOMBA FROM T ORDER BY rowid LIMIT 1");
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0][0].toString(), QStringLiteral("novo"));
}

}  // namespace
}  // namespace zeter::memdata
