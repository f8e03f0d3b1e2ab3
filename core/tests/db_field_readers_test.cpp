#include "core/db/dataset.h"

#include <QDate>

#include <gtest/gtest.h>

#include <cmath>

namespace zeter::db {
namespace {

// One column of the given type and one row holding `value` whatever its type (as an edit
// or a memory dataset may leave it), as a row or in the blocks a fetch fills.
class OneValue : public Dataset {
public:
    OneValue(FieldType type, const QVariant& value, bool in_blocks) {
        set_fields({{"V", type}});
        if (in_blocks)
            append_block_row(1, [&](std::vector<QVariant>& out) { out.push_back(value); });
        else
            mutable_rows().push_back({value});
        set_active(true);
        reset_cursor();
        first();
    }
};

// Rows 0 to n - 1 of one INTEGER column held in blocks, the cursor placed as a subclass
// places it.
class BlockRows : public Dataset {
public:
    explicit BlockRows(int n) {
        set_fields({{"V", FieldType::Integer}});
        for (int i = 0; i < n; ++i) append_block_row(1, [i](std::vector<QVariant>& out) { out.emplace_back(i); });
        set_active(true);
        first();
    }
    using Dataset::release_rows_before;
    using Dataset::reset_cursor;
    using Dataset::set_position;
};

struct ReaderCase {
    FieldType type;
    QVariant value;
    qint64 integer;
    double number;
    QString text;
};

// The readers take the usual kinds (an integer, an amount, a text of their column) without a
// conversion; a value of another kind than its column's is read as the conversions read it.
TEST(DbFieldReaders, EveryKindOfValueInEveryKindOfColumn) {
    QVariant null_int(QMetaType::fromType<int>());  // of a type, without a value
    const ReaderCase cases[] = {
        {FieldType::Integer, 42, 42, 42.0, "42"},
        {FieldType::Integer, QString("12"), 12, 12.0, "12"},
        {FieldType::Integer, 2.5, 3, 2.5, "2.5"},
        {FieldType::Integer, qlonglong(1) << 40, qlonglong(1) << 40, std::ldexp(1.0, 40), "1099511627776"},
        {FieldType::Integer, null_int, 0, 0.0, "0"},
        {FieldType::BigInt, true, 1, 1.0, "true"},
        {FieldType::SmallInt, QVariant(), 0, 0.0, ""},
        {FieldType::Numeric, 7, 7, 7.0, "7"},
        {FieldType::Numeric, 1234.5, 1235, 1234.5, "1234,5"},
        {FieldType::Numeric, QString("1,5"), 0, 1.5, "0"},
        {FieldType::Double, 3, 3, 3.0, "3"},
        {FieldType::Double, QString("x"), 0, 0.0, "0"},
        {FieldType::Float, -0.5, -1, -0.5, "-0,5"},
        {FieldType::VarChar, QString("abc"), 0, 0.0, "abc"},
        {FieldType::VarChar, QString(" 3,5 "), 4, 3.5, " 3,5 "},
        {FieldType::VarChar, 5, 5, 5.0, "5"},
        {FieldType::VarChar, 2.25, 2, 2.25, "2.25"},
        {FieldType::VarChar, QString(), 0, 0.0, ""},
        {FieldType::Char, QVariant(), 0, 0.0, ""},
        {FieldType::TextBlob, QString("memo"), 0, 0.0, "memo"},
        {FieldType::Date, QDate(1900, 1, 1), 0, 2.0, "01.01.1900"},
        {FieldType::Date, 2.0, 2, 0.0, ""},
    };
    for (const bool in_blocks : {false, true})
        for (const ReaderCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " value " << c.value.typeName() << " "
                                              << c.value.toString().toStdString() << (in_blocks ? " in blocks" : ""));
            OneValue ds(c.type, c.value, in_blocks);
            ASSERT_FALSE(ds.eof());
            const Field f = ds.field(0);
            EXPECT_EQ(f.as_integer(), c.integer);
            EXPECT_EQ(f.as_double(), c.number);
            EXPECT_EQ(f.as_string(), c.text);
            EXPECT_EQ(f.is_null(), !c.value.isValid());
        }
}

// Without a row or a column the readers give nothing, a field of no dataset included.
TEST(DbFieldReaders, NoRowNoColumnNoDataset) {
    for (const bool in_blocks : {false, true}) {
        OneValue ds(FieldType::Integer, 5, in_blocks);
        EXPECT_EQ(ds.field(0).as_integer(), 5);
        EXPECT_EQ(ds.field(1).as_integer(), 0);
        EXPECT_EQ(ds.field("W").as_string(), QString());
        ds.next();  // past the last row
        ASSERT_TRUE(ds.eof());
        EXPECT_EQ(ds.field(0).as_integer(), 5);  // the cursor stays on the last row
    }
    const Field none(nullptr, -1);
    EXPECT_EQ(none.as_integer(), 0);
    EXPECT_EQ(none.as_double(), 0.0);
    EXPECT_EQ(none.as_string(), QString());
    EXPECT_TRUE(none.is_null());
}

// The readers find the current row's values anew wherever a subclass puts the cursor and
// whatever rows it lets go.
TEST(DbFieldReaders, TheCursorPlacedOrTheRowsLetGoReadTheRowNowCurrent) {
    BlockRows ds(3000);
    EXPECT_EQ(ds.field(0).as_integer(), 0);
    ds.set_position(2999);
    EXPECT_EQ(ds.field(0).as_integer(), 2999);
    ds.set_position(1);
    EXPECT_EQ(ds.field(0).as_integer(), 1);
    ds.reset_cursor();
    EXPECT_TRUE(ds.field(0).is_null());
    ds.set_position(2100);
    EXPECT_EQ(ds.field(0).as_integer(), 2100);
    ds.release_rows_before(2050);
    EXPECT_EQ(ds.first_held_row(), 2050);
    EXPECT_EQ(ds.field(0).as_integer(), 2100);
    ds.release_rows_before(2101);  // the current row too
    EXPECT_TRUE(ds.field(0).is_null());
    ds.set_position(2101);
    EXPECT_EQ(ds.field(0).as_integer(), 2101);
}

}  // namespace
}  // namespace zeter::db
