#include "core/db/sql_values.h"

#include "core/text/text_pool.h"
#include "core/text/win1250.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

namespace zeter::db::detail {
namespace {

template <typename T>
QVariant appended(T x) {
    QVariant v;
    hold_value(v, std::move(x));
    return v;
}

// A value put in place by a fetch must be the variant Qt's own constructor makes: the same
// type (and type object), nullness, value, and copies and conversions that behave alike.
void expect_as_qt_makes(const QVariant& ours, const QVariant& qts, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(ours.typeId(), qts.typeId());
    EXPECT_EQ(ours.metaType(), qts.metaType());
    EXPECT_EQ(ours.data_ptr().typeInterface(), qts.data_ptr().typeInterface());
    EXPECT_EQ(ours.isValid(), qts.isValid());
    EXPECT_EQ(ours.isNull(), qts.isNull());
    EXPECT_EQ(ours, qts);
    const QVariant copy = ours;  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy, qts);
    EXPECT_EQ(ours.toString(), qts.toString());
    EXPECT_EQ(ours.toDouble(), qts.toDouble());
    EXPECT_EQ(ours.toLongLong(), qts.toLongLong());
}

TEST(DbSqlValues, ValuesPutInPlaceAreTheVariantsQtMakes) {
    expect_as_qt_makes(appended(42), QVariant(42), "int");
    expect_as_qt_makes(appended(-7), QVariant(-7), "negative int");
    expect_as_qt_makes(appended(qlonglong(1) << 40), QVariant(qlonglong(1) << 40), "qlonglong");
    expect_as_qt_makes(appended(1234.25), QVariant(1234.25), "double");
    expect_as_qt_makes(appended(true), QVariant(true), "bool");
    expect_as_qt_makes(appended(QDate(2024, 3, 5)), QVariant(QDate(2024, 3, 5)), "date");
    expect_as_qt_makes(appended(QTime(13, 4, 5, 120)), QVariant(QTime(13, 4, 5, 120)), "time");
    const QDateTime dt(QDate(2024, 3, 5), QTime(13, 4, 5));
    expect_as_qt_makes(appended(dt), QVariant(dt), "date-time");
    expect_as_qt_makes(appended(QByteArray("a\0b", 3)), QVariant(QByteArray("a\0b", 3)), "bytes");
    expect_as_qt_makes(appended(QByteArray()), QVariant(QByteArray()), "no bytes");
    expect_as_qt_makes(appended(QString("Čačke")), QVariant(QString("Čačke")), "text");
    expect_as_qt_makes(appended(QString()), QVariant(QString()), "null text");
}

// A pooled text moved into its variant holds its block alone with the pool: the block
// outlives the pool while the value lives, and the value is the text read.
TEST(DbSqlValues, PooledTextsMovedInKeepTheirCharacters) {
    std::vector<QVariant> out(100);
    {
        TextPool pool;
        for (int i = 0; i < 100; ++i) {
            const QByteArray bytes = "Naziv \x9A" + QByteArray::number(i);
            hold_value(out[static_cast<std::size_t>(i)], from_win1250(bytes.constData(), bytes.size(), pool));
        }
    }
    ASSERT_EQ(out.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        const QVariant& v = out[static_cast<std::size_t>(i)];
        EXPECT_EQ(v.typeId(), QMetaType::QString);
        EXPECT_EQ(v.toString(), QString("Naziv š%1").arg(i));
    }
    // Changing a copy leaves the held value as it was.
    QString copy = out.front().toString();
    copy[0] = u'X';
    EXPECT_EQ(out.front().toString(), QString("Naziv š0"));
}

}  // namespace
}  // namespace zeter::db::detail
