// How SQL over datasets copies a dataset into its table: in batches of rows, keeping each
// row's position, whatever the count.
#include "core/memdata/sql_over_datasets.h"

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

namespace zeter::memdata {
namespace {

using db::FieldType;

void fill(MemDataset& ds, int rows) {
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
        fill(ds, count);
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

TEST(MemdataSqlCopy, AChangeStatementOverManyRowsWritesBackToTheRightRows) {
    MemDataset ds("T");
    fill(ds, 77);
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

}  // namespace
}  // namespace zeter::memdata
