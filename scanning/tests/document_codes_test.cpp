// Codes in recognised text: the repairs, the "X" and "D" search and its limits, and the
// character count of the blank-page test.

#include "core/files/private_temp.h"
#include "core/identity/check_digit.h"
#include "core/identity/document_code.h"
#include "scanning/ocr/document_codes.h"
#include "scanning/tests/store_fixture.h"

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

// "X" + six digits + their check digit.
using test::x_code;
QString d_code(const QString& digits) { return "D" + digits + QString::number(modulo11_check_digit(digits)); }

TEST(DocumentCodes, RepairsDigitsInOrder) {
    EXPECT_EQ(fix_ocr_digits(QString::fromUtf8("oOsSQqcCIilge° “")), QString::fromUtf8("00550000111960 11"));
    EXPECT_EQ(fix_ocr_digits("X12a"), "X12a");
}

TEST(DocumentCodes, FindsXCodes) {
    const QString code = x_code("123456");
    ASSERT_TRUE(is_valid_document_code(code)) << code.toStdString();
    QString wrong = code;
    wrong[7] = QChar(u'0' + (wrong[7].unicode() - u'0' + 1) % 10);
    const QString digits = code.mid(1);
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        {"Račun " + code + " z dne", code},
        {"X " + digits, code},                                     // a blank after the letter
        {"x" + digits.left(3) + "  " + digits.mid(3), code},       // blanks inside, lower-case letter
        {QString::fromUtf8("×") + digits, code},                  // the multiplication sign
        {QChar(0x01D7) + digits, code},                           // any unit ending in 0xD7
        {"XI" + digits.mid(1), digits[0] == u'1' ? code : QString()},  // capital I read for 1
        {wrong, {}},                                              // wrong check digit
        {"X" + digits.left(3) + "\n" + digits.mid(3), {}},        // line break among the digits
        {"X" + digits.left(3) + "-" + digits.mid(3), {}},         // hyphen among the digits
        {"X" + digits.left(2) + "      " + digits.mid(2), {}},    // spread over more than 11
        {"X" + digits.left(6), {}},                               // too short
        {"   ", {}},
        {"", {}},
        {"X0000000", {}},                                         // zero is no number
        {"A " + code + " B " + x_code("654321"), code},            // the first wins
    };
    for (const Case& c : cases) EXPECT_EQ(find_prefixed_code(c.text, 0), c.expected) << c.text.toStdString();
}

TEST(DocumentCodes, DCodesOnlyWhenAsked) {
    const QString code = d_code("2400123");  // eight digits after "D"
    ASSERT_TRUE(is_valid_d_code(code)) << code.toStdString();
    const QString text = "Dobavnica " + code + " hvala";
    EXPECT_EQ(find_prefixed_code(text, 0), "");
    EXPECT_EQ(find_prefixed_code(text, 8), code);
    QString out = "old";
    find_prefixed_code("nič", 8, out);
    EXPECT_EQ(out, "");
    // An "X" code before the "D" code wins; both kinds in text order.
    EXPECT_EQ(find_prefixed_code(x_code("111111") + " " + code, 8), x_code("111111"));
}

TEST(DocumentCodes, CountsCharactersAndGivesTheTempFolder) {
    EXPECT_EQ(count_text_characters("ab\r\ncd"), 4);
    EXPECT_EQ(count_text_characters("   "), 0);
    EXPECT_EQ(count_text_characters(""), 0);
    EXPECT_EQ(count_text_characters(" a "), 3);
    const QString folder = windows_temp_folder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_EQ(folder.chopped(1), QDir::cleanPath(private_temp_folder()));
}

}  // namespace
}  // namespace zeter::scanning
