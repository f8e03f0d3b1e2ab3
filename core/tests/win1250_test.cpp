#include "core/text/win1250.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace zeter {
namespace {

// glibc's CP1250 converter as an independent reference; empty for unassigned bytes.
QString reference_char(unsigned char byte) {
    iconv_t cd = iconv_open("UTF-8", "CP1250");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    size_t in_left = 1, out_left = sizeof out;
    const size_t r = iconv(cd, &inp, &in_left, &outp, &out_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return {};
    return QString::fromUtf8(out, static_cast<qsizetype>(sizeof out - out_left));
}

TEST(Win1250, EveryByteMatchesTheReferenceAndRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = from_win1250(all);
    ASSERT_EQ(text.size(), 256);
    int unassigned = 0;
    for (int b = 0; b < 256; ++b) {
        const QString expected = reference_char(static_cast<unsigned char>(b));
        if (expected.isEmpty()) {
            ++unassigned;
            EXPECT_EQ(text.at(b).unicode(), b) << "byte " << b;  // C1 control of the same number
            continue;
        }
        EXPECT_EQ(QString(text.at(b)), expected) << "byte " << b;
    }
    EXPECT_EQ(unassigned, 5);
    bool ok = false;
    EXPECT_EQ(to_win1250(text, &ok), all);
    EXPECT_TRUE(ok);
}

TEST(Win1250, SlovenianTextAndCharactersOutsideTheCodePage) {
    bool ok = false;
    EXPECT_EQ(to_win1250(QString("Čačke Šž Ž đ ć €"), &ok), QByteArray("\xC8" "a\xE8ke \x8A\x9E \x8E \xF0 \xE6 \x80"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(from_win1250("\xC8" "a\xE8ke \x8A\x9E \x8E"), QString("Čačke Šž Ž"));

    // Not in the code page: one '?' per character (a pair of surrogates is one), ok false.
    EXPECT_EQ(to_win1250(QString("a日b😀c"), &ok), QByteArray("a?b?c"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(to_win1250(QString("ä ö ü ß"), &ok), QByteArray("\xE4 \xF6 \xFC \xDF"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(to_win1250(QString("à"), &ok), QByteArray("?"));  // Latin-1, but not Windows-1250
    EXPECT_FALSE(ok);
    EXPECT_EQ(to_win1250(QString(), nullptr), QByteArray());
}

// Texts read in runs of ASCII bytes: every length around the runs, with a byte above 0x7F
// at each place a run begins or ends, read as byte after byte.
TEST(Win1250, LongTextsReadAsByteAfterByte) {
    for (int size = 0; size <= 40; ++size)
        for (int high : {-1, 0, 1, 7, 8, 15, 16, 17, 23, 24, size - 1}) {
            QByteArray bytes;
            for (int i = 0; i < size; ++i) bytes.append(static_cast<char>(i == high ? 0x9A : 'A' + i % 26));  // 0x9A is 'š'
            QString expected;
            for (const char b : bytes) expected += from_win1250(QByteArray(1, b));
            EXPECT_EQ(from_win1250(bytes), expected) << size << " " << high;
        }
}

}  // namespace
}  // namespace zeter
