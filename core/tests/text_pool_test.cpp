#include "core/text/text_pool.h"
#include "core/text/win1250.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zeter {
namespace {

QByteArray text_of_length(int n, int seed) {
    QByteArray bytes;
    for (int i = 0; i < n; ++i) bytes.append(static_cast<char>(i % 7 == 3 ? 0xE8 : 'a' + (i + seed) % 26));  // 0xE8 is 'č'
    return bytes;
}

// Strings of every length around the pool's limits, across many blocks: each one reads as
// the plain conversion does, ends in a zero, and an empty one is empty but not null.
TEST(TextPool, StringsReadAsTheirOwnAcrossBlocks) {
    std::vector<QString> made;
    std::vector<QString> expected;
    {
        TextPool pool;
        for (int round = 0; round < 40; ++round)
            for (int n : {0, 1, 7, 8, 9, 13, 64, 254, 255, 256, 600}) {
                const QByteArray bytes = text_of_length(n, round);
                made.push_back(from_win1250(bytes.constData(), bytes.size(), pool));
                expected.push_back(from_win1250(bytes));
            }
    }  // the pool goes first; its strings stay
    for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_EQ(made[i], expected[i]) << i;
        EXPECT_FALSE(made[i].isNull()) << i;
        EXPECT_EQ(made[i].utf16()[made[i].size()], 0) << i;
    }
}

// A pooled string shares its block: changing it copies it out and leaves the strings
// beside it as they were. The last string of a block owns it and may grow in place.
TEST(TextPool, AChangedStringLeavesItsNeighboursAlone) {
    auto pool = std::make_unique<TextPool>();
    QString first = from_win1250("Naziv 1", 7, *pool);
    // A short result's values hold a small block, not the large ones of long results.
    EXPECT_LE(first.capacity(), 128);
    QString second = from_win1250("Naziv 2", 7, *pool);
    QString third = from_win1250("Naziv 3", 7, *pool);
    EXPECT_FALSE(second.isDetached());

    second.append(QStringLiteral(" in še več"));
    second[0] = u'n';
    third.resize(3);
    third.append(u'X');
    EXPECT_EQ(first, QStringLiteral("Naziv 1"));
    EXPECT_EQ(second, QStringLiteral("naziv 2 in še več"));
    EXPECT_EQ(third, QStringLiteral("NazX"));
    EXPECT_EQ(from_win1250("Naziv 4", 7, *pool), QStringLiteral("Naziv 4"));
    EXPECT_EQ(first, QStringLiteral("Naziv 1"));

    // first is the last holder of its block once the pool and the copy are gone.
    QString copy = first;
    pool.reset();
    EXPECT_FALSE(first.isDetached());
    copy = QString();
    QString alone = std::move(first);
    EXPECT_TRUE(alone.isDetached());
    alone.append(QString(300, u'z'));
    EXPECT_EQ(alone, QStringLiteral("Naziv 1") + QString(300, u'z'));
    EXPECT_EQ(alone.utf16()[alone.size()], 0);
}

// A block the pool has moved on from belongs to its strings alone: the last of them owns
// it, as it owns the block the pool was filling when the pool went.
TEST(TextPool, ABlockLeftBehindBelongsToItsStrings) {
    TextPool pool;
    QString first = from_win1250("Naziv 1", 7, pool);
    std::vector<QString> more;
    for (int i = 0; i < 100; ++i) more.push_back(from_win1250("Naziv 12345", 11, pool));
    EXPECT_FALSE(first.isDetached());
    more.clear();
    EXPECT_TRUE(first.isDetached());
    first.append(u'X');
    EXPECT_EQ(first, QStringLiteral("Naziv 1X"));
}

}  // namespace
}  // namespace zeter
