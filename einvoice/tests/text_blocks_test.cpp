// Strings made in shared blocks must be ordinary strings: equal to the ones made alone,
// ended by a null, independent when changed, and alive after the blocks' owner.

#include "einvoice/xml/text_blocks.h"
#include "einvoice/xml/xml_names.h"

#include <QList>

#include <gtest/gtest.h>

#include <memory>

namespace zeter::einvoice::xml {
namespace {

TEST(TextBlocks, TextsAreAsMadeAlone) {
    const QByteArray cases[] = {QByteArray(), "", "A1", "Artikel z daljšim opisom, številka 12", "\xE2\x82\xAC 10",
                                "\xF0\x9F\x98\x80 four bytes", "cut \xC5", "\x80 lone continuation",
                                "\xEF\xBB\xBF" "after a mark", QByteArray(TextBlocks::k_longest_shared, 'x'),
                                QByteArray(TextBlocks::k_longest_shared + 1, 'y'), QByteArray(5000, 'z')};
    TextBlocks blocks;
    for (const QByteArray& bytes : cases) {
        const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
        const QString made = blocks(view);
        const QString alone = to_qstring(view);
        EXPECT_EQ(made, alone) << bytes.left(40).toHex().constData();
        EXPECT_EQ(made.isNull(), alone.isNull()) << bytes.left(40).toHex().constData();
        EXPECT_EQ(made.utf16()[made.size()], 0) << bytes.left(40).toHex().constData();
    }
}

// Enough texts for several blocks, each block filled to its last character; all read
// back after the owner is gone.
TEST(TextBlocks, ManyTextsOverSeveralBlocksStayIntact) {
    QList<QString> made, alone;
    {
        TextBlocks blocks;
        for (int i = 0; i < 3000; ++i) {
            const QByteArray bytes = "Opis " + QByteArray::number(i) + " čšž" + QByteArray(i % 37, 'a' + char(i % 26));
            const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
            made << blocks(view);
            alone << to_qstring(view);
        }
    }
    ASSERT_EQ(made.size(), alone.size());
    for (qsizetype i = 0; i < made.size(); ++i) {
        ASSERT_EQ(made[i], alone[i]) << i;
        ASSERT_EQ(made[i].utf16()[made[i].size()], 0) << i;
    }
}

TEST(TextBlocks, AStringChangedOrKeptAloneLeavesTheOthersAsTheyWere) {
    auto blocks = std::make_unique<TextBlocks>();
    QString a = (*blocks)("first");
    QString b = (*blocks)("second");
    QString c = (*blocks)("third");
    blocks.reset();

    a += QStringLiteral(" and a much longer tail than the room between the two");
    b[0] = u'S';
    EXPECT_EQ(a, QStringLiteral("first and a much longer tail than the room between the two"));
    EXPECT_EQ(b, QStringLiteral("Second"));
    EXPECT_EQ(c, QStringLiteral("third"));

    // The last string of its block may grow where its neighbours were.
    a.clear();
    b.clear();
    c.append(QStringLiteral(", now alone in its block"));
    c.prepend(QStringLiteral("the "));
    EXPECT_EQ(c, QStringLiteral("the third, now alone in its block"));
}

// A copy taken with again() holds its own reference to the block: once the owner is gone
// the block counts every string in it, copies too, and the copies read and change as any.
TEST(TextBlocks, CopiesTakenAgainCountInTheirBlock) {
    auto blocks = std::make_unique<TextBlocks>();
    const QString a = (*blocks)("first");
    const QString b = (*blocks)("second čšž");
    QString again_b = blocks->again(b);
    const QString static_text = QStringLiteral("static");
    const QString again_static = blocks->again(static_text);
    const QString again_null = blocks->again(QString());
    blocks.reset();

    EXPECT_EQ(again_b, b);
    EXPECT_EQ(again_b.utf16(), b.utf16());  // shared, not copied
    EXPECT_EQ(again_static, static_text);
    EXPECT_TRUE(again_null.isNull());
    ASSERT_NE(a.data_ptr().d, nullptr);
    EXPECT_EQ(a.data_ptr().d, b.data_ptr().d);
    EXPECT_EQ(a.data_ptr().d->ref_.loadRelaxed(), 3);

    again_b[0] = u'S';
    EXPECT_EQ(again_b, QStringLiteral("Second čšž"));
    EXPECT_EQ(b, QStringLiteral("second čšž"));
    EXPECT_EQ(a.data_ptr().d->ref_.loadRelaxed(), 2);

    // A string of a block already left behind is copied as usual.
    TextBlocks more;
    QList<QString> made;
    for (int i = 0; i < 2000; ++i) {
        const QByteArray bytes = "Opis " + QByteArray::number(i);
        made << more(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    const QString old_copy = more.again(made.front());
    ASSERT_NE(made.front().data_ptr().d, made.back().data_ptr().d);
    EXPECT_EQ(old_copy, QStringLiteral("Opis 0"));
    EXPECT_EQ(old_copy.utf16(), made.front().utf16());
}

}  // namespace
}  // namespace zeter::einvoice::xml
