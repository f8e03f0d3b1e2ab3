// Texts of spaces, ASCII letters and digits are ranked without the collator: the ranking
// must be the collator's own.
#include "core/memdata/text_collation.h"

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

#include <random>

namespace zeter::memdata {
namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

void expect_collator_order(const QString& a, const QString& b) {
    for (const bool ci : {false, true}) {
        const int want = collator_compare_text(a, b, ci);
        ASSERT_EQ(compare_text(a, b, ci), want) << a.toStdString() << " / " << b.toStdString() << " ci " << ci;
        const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
        ASSERT_EQ(compare_text_utf8(ua.constData(), ua.size(), ub.constData(), ub.size(), ci), want)
            << a.toStdString() << " / " << b.toStdString() << " ci " << ci;
        ASSERT_EQ(sign(want), want);
    }
}

TEST(TextOrder, PlainTextsRankAsTheCollatorRanksThem) {
    // Every text of up to two characters over letters of both cases, digits, the space, the
    // pairs a contraction would join (lj, nj, dž), and a few that are not plain.
    const QString alphabet = QStringLiteral("aAbBcCdjJlLnNsSzZ09 ");
    std::vector<QString> texts{QString()};
    for (QChar c : alphabet) texts.push_back(QString(c));
    for (QChar c : alphabet)
        for (QChar d : alphabet) texts.push_back(QString(c) + d);
    for (const QString& a : texts)
        for (const QString& b : texts) expect_collator_order(a, b);

    // Longer ones at random, many of them alike but for case or one character.
    const QString more = QStringLiteral("aAbBcCdDeEjJlLnNoOsSzZ0159 -.čČšŠžŽ");
    std::mt19937 random(51);
    auto text = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += more[static_cast<int>(random() % static_cast<unsigned>(more.size()))];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const QString a = text(static_cast<int>(random() % 9));
        QString b = random() % 2 ? a : text(static_cast<int>(random() % 9));
        if (!b.isEmpty() && random() % 2) {
            const int at = static_cast<int>(random() % static_cast<unsigned>(b.size()));
            b[at] = b[at].isUpper() ? b[at].toLower() : b[at].toUpper();
        }
        expect_collator_order(a, b);
    }
}

TEST(TextOrder, SlovenianLettersAndCase) {
    const QStringList sorted{"cesta", "Cesta", "česen", "Česen", "dom", "sava", "šola", "tok", "z", "Zagreb", "žaba"};
    for (int i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_LT(compare_text(sorted[i], sorted[i + 1]), 0) << sorted[i].toStdString();
        EXPECT_GT(compare_text(sorted[i + 1], sorted[i]), 0) << sorted[i].toStdString();
    }
    EXPECT_EQ(compare_text(QStringLiteral("Cesta"), QStringLiteral("cesta"), true), 0);
    EXPECT_NE(compare_text(QStringLiteral("Česen"), QStringLiteral("Cesen"), true), 0);
    EXPECT_EQ(compare_text(QStringLiteral("MESTO 10"), QStringLiteral("MESTO 10")), 0);
    EXPECT_LT(compare_text(QStringLiteral("MESTO 10"), QStringLiteral("MESTO 9")), 0);
}

}  // namespace
}  // namespace zeter::memdata
