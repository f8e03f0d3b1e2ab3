#include "core/db/value_block.h"

#include <QDateTime>
#include <QRectF>

#include <gtest/gtest.h>

namespace zeter::db {
namespace {

// Values of every way a variant holds them (in place with and without a destructor, a
// text, shared) keep their values as the block grows, and are let go as their kinds are:
// a text or bytes the block held no longer share their data with a copy kept outside.
TEST(DbValueBlock, ValuesMoveAlongAndAreLetGoAsTheirKindsAre) {
    const QString text = QStringLiteral("Naziv č") + QString::number(7);
    const QByteArray bytes = QByteArray("a\0b", 3) + QByteArray::number(9);
    const QDateTime when(QDate(2024, 3, 5), QTime(13, 4, 5));
    const QRectF rect(1.5, 2.5, 3.5, 4.5);  // too large for the variant's room: shared
    const QVariant values[] = {QVariant(42), QVariant(text), QVariant(), QVariant(2.25), QVariant(bytes),
                               QVariant(when), QVariant(rect), QVariant(qlonglong(1) << 40)};
    const std::size_t n = std::size(values);
    ValueBlock block;
    block.reserve(n);
    for (int round = 0; round < 3; ++round) {
        QVariant* cells = block.add(n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_FALSE(cells[i].isValid());
            cells[i] = values[i];
        }
        block.reserve(block.capacity() * 2);  // the values move to new room
    }
    ASSERT_EQ(block.size(), 3 * n);
    for (std::size_t i = 0; i < block.size(); ++i) EXPECT_EQ(block[i], values[i % n]) << i;
    block.shrink_to(n + 2);
    ASSERT_EQ(block.size(), n + 2);
    EXPECT_EQ(block[n + 1], QVariant(text));
    block.release();
    EXPECT_EQ(block.size(), 0u);
    EXPECT_EQ(block.capacity(), 0u);

    // A text and bytes held only here and in the block are theirs alone once it goes.
    QString own_text = text + QStringLiteral("!");
    QByteArray own_bytes = bytes + "!";
    block.reserve(2);
    QVariant* cells = block.add(2);
    cells[0] = own_text;
    cells[1] = own_bytes;
    ValueBlock moved = std::move(block);
    EXPECT_EQ(block.size(), 0u);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_FALSE(own_text.isDetached());
    EXPECT_FALSE(own_bytes.isDetached());
    moved.shrink_to(1);
    EXPECT_TRUE(own_bytes.isDetached());
    EXPECT_EQ(moved[0].toString(), own_text);
    moved = ValueBlock();
    EXPECT_TRUE(own_text.isDetached());
}

}  // namespace
}  // namespace zeter::db
