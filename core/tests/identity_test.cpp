// Tax numbers, VAT ids, bank accounts and document codes. Valid numbers were computed
// from the check rules independently (python, by hand).
#include "core/identity/bank_account.h"
#include "core/identity/check_digit.h"
#include "core/identity/document_code.h"
#include "core/identity/tax_number.h"
#include "testsupport/recording_ui.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Feeds fixed texts to the validators and formatters and compares each answer with a value worked
// out beforehand. Tax numbers and document codes are checked by plain table tests, which share no
// state. The bank account tests run under a fixture whose recording guard collects the messages
// shown, so they check both the returned value and whether the user was told. The same account
// problem text is compared directly and as a shown message, which ties the two paths together.
TEST(TaxNumber, TableOfValidAndInvalid) {
    // The first seven digits are weighted 8 down to 2. For 12345679 the sum is 112, the remainder
    // by 11 is 2, and 11 - 2 gives the last digit 9. 44444444 and 33333333 would need 3 and 5 by
    // that rule, yet they are accepted as exceptions, while 55555555 is not. An empty text counts
    // as valid.
    const std::pair<const char*, bool> cases[] = {
        {"12345679", true},    {"SI12345679", true},  {"si12345679", true}, {" 12345679 ", true},
        {"", true},            {"44444444", true},    {"33333333", true},   {"SI44444444", true},
        {"10000020", true},    // remainder 1: only check digit 0 is valid
        {"10000021", false},   {"10000070", true},    // remainder 0: check digit 0
        {"12345678", false},   {"123456790", false},  {"1234567", false},   {"1234567A", false},
        {"1234 679", false},   {"DE12345679", false}, {"55555555", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_tax_number(text), valid) << text;
}

// Mode 1 puts SI before a domestic number and mode 0 takes it off. An id with another country's
// prefix comes back unchanged in both modes.
TEST(TaxNumber, VatIdForms) {
    struct Case {
        int mode;
        const char* text;
        bool keep_empty;
        const char* result;
    };
    const Case cases[] = {
        {1, "12345679", true, "SI12345679"}, {1, " si12345679", true, "SI12345679"},
        {1, "DE123456789", true, "DE123456789"}, {1, "", true, ""},
        {0, "si12345679", true, "12345679"}, {0, "SI12345679", true, "12345679"},
        {0, "DE123", true, "DE123"}, {0, "  ", false, ""},  // no company tax number here
    };
    for (const Case& c : cases) EXPECT_EQ(format_vat_id(c.mode, c.text, c.keep_empty), QString(c.result)) << c.text;
}

TEST(CheckDigit, WeightsGrowFromTheRightWithoutWrapping) {
    // The same sum as for the tax number 12345679: 112 leaves 2, so the digit is 9.
    EXPECT_EQ(modulo11_check_digit(u"1234567"), 9);
    // Weights 7 down to 2 give 77, remainder 0, and the result is 0 rather than 11.
    EXPECT_EQ(modulo11_check_digit(u"123456"), 0);
    // The sum is 602, which leaves 8 and so gives 3. Weights that started again at 2 would change
    // the sum.
    EXPECT_EQ(modulo11_check_digit(u"1234567890123456"), 3);  // weights up to 17
    // -1 can't be mistaken for a check digit. It stands for an empty text and for one with a
    // character that is no digit.
    EXPECT_EQ(modulo11_check_digit(u""), -1);
    EXPECT_EQ(modulo11_check_digit(u"12a"), -1);
}

// Holds the recorder for the messages of one test, so a count of them starts from nothing in each
// test.
class BankAccount : public ::testing::Test {
protected:
    test::RecordingUiGuard ui;
};

TEST_F(BankAccount, LayoutsOfOneAccountAndForeignIbans) {
    // A domestic account has 15 digits, and the whole number must leave 1 when divided by 97.
    // 051000100000086 leaves 1, and with 087 at the end it leaves 2. The account of fifteen nines
    // leaves 44 and is accepted all the same.
    const std::pair<const char*, bool> cases[] = {
        {"051000100000086", true},       {"05100-0100000086", true},     {"0510 0010 0000 086", true},
        {"0510-0010-0000-086", true},    {"SI56 0510 0010 0000 086", true}, {"si56-0510-0010-0000-086", true},
        {"SI56051000100000086", true},   {"999999999999999", true},      {"99999-9999999999", true},
        {"SI56 9999 9999 9999 999", true}, {"DE89370400440532013000", true}, {"DE 89370400440532013000", true},
        {"051000100000087", false},      {"05100-01000000 86", true},   {"0510 0010 0000 0086", false},
        {"DEX9370400440532013000", false}, {"51000100000086", false},    {"5", false},
        {"", false},                     {"0510-0010-0000-08", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_bank_account(text, false), valid) << text;
    // With the second argument false even the refused texts above stay silent.
    EXPECT_TRUE(ui->messages().empty());
}

TEST_F(BankAccount, MessageCountsCharactersAndNamesTheBadOne) {
    EXPECT_FALSE(is_valid_bank_account("0510-0010-0000-0-86", true));
    ASSERT_EQ(ui->messages().size(), 1u);
    const test::RecordedMessage& m = ui->last_message();
    EXPECT_EQ(m.caption, QStringLiteral("Napaka"));
    // The shown text is exactly what bank_account_problem returns, so the checks of that function
    // below hold for the message too.
    EXPECT_EQ(m.text, bank_account_problem("0510-0010-0000-0-86"));
    EXPECT_TRUE(m.text.startsWith(QStringLiteral("Transakcijski račun \"0510-0010-0000-0-86\"\r\n"
                                                 "NI pravilen ali pa je vnesen v napačni obliki!\r\n\r\n"
                                                 "(Oblika vnosa TRR je lahko:\r\n")))
        << m.text.toStdString();
    // The typed text has 19 characters, of which 15 remain without the four hyphens. All 15 are
    // digits, so the layout is at fault and no character is named.
    EXPECT_TRUE(m.text.endsWith(QStringLiteral(
        "ali \"9999 9999 9999 999\" ali \"SI56 9999 9999 9999 999\".)\r\n\r\n"
        "TRR mora vsebovati 15 cifer, dolžina TRR pa je lahko 15, 16 ali 18 znakov.\r\n"
        "TRR (brez ločil/skupaj) vsebuje 15/19 znakov in 15 cifer.")))
        << m.text.toStdString();

    // section with -1 takes the last line. The letter O is the seventh character because the count
    // starts at 1 and includes the hyphen. That leaves 14 digits among 15 characters.
    EXPECT_EQ(bank_account_problem("05100-O100000086").section("\r\n", -1),
              QStringLiteral("TRR (brez ločil/skupaj) vsebuje 15/16 znakov in 14 cifer. Napaka je v 7 znaku \"O\"!"));
    // After SI56 the account is shown without it.
    EXPECT_TRUE(bank_account_problem("SI56 0510 0010 0000 087").startsWith(
        QStringLiteral("Transakcijski račun \"0510 0010 0000 087\"\r\n")));
    // A wrong remainder has no addition.
    EXPECT_TRUE(bank_account_problem("051000100000087").endsWith(QStringLiteral("999\".)")));
}

TEST_F(BankAccount, SilentFailuresShowNothing) {
    // An empty text and one as short as 5123 are refused without a message even when messages are
    // asked for.
    EXPECT_FALSE(is_valid_bank_account("", true));
    EXPECT_FALSE(is_valid_bank_account("5123", true));
    EXPECT_TRUE(is_valid_bank_account("05100-0100000086", true));
    EXPECT_TRUE(ui->messages().empty());
    // A refusal that does show a message proves that the empty list above was no fault of the
    // recorder.
    EXPECT_FALSE(is_valid_bank_account("DEX9370400440532013000", true));
    EXPECT_EQ(ui->messages().size(), 1u);
}

TEST_F(BankAccount, FormatGivesFifteenDigitsOrTheCleanedText) {
    struct Case {
        const char* text;
        bool show;
        const char* result;
    };
    // The flag decides what an unusable account gives: the cleaned text when false, an empty
    // result when true. A foreign IBAN also comes back empty when it is true.
    const Case cases[] = {
        {"05100-0100000086", false, "051000100000086"},
        {"0510  0010 0000 086", false, "051000100000086"},
        {"SI56 0510 0010 0000 086", false, "051000100000086"},
        {"0510--0010-0000-086", true, "051000100000086"},
        {"  ", false, ""},
        {"05100-0100000087", false, "05100-0100000087"},  // invalid: cleaned form
        {"05100-0100000087", true, ""},
        {"de89 3704 0044 0532 0130 00", false, "DE89370400440532013000"},
        {"DE89 3704 0044 0532 0130 00", true, ""},
        {"0510 0010 0000 0 86", false, "051000100000086"},  // too long grouped, valid compact
    };
    for (const Case& c : cases) EXPECT_EQ(format_bank_account(c.text, c.show), QString(c.result)) << c.text;
}

TEST_F(BankAccount, ToIban) {
    // Only a valid domestic account gets SI56 in front. A wrong one keeps its hyphen, and a
    // foreign IBAN just loses its separators.
    const std::pair<const char*, const char*> cases[] = {
        {"05100-0100000086", "SI56051000100000086"},
        {"SI56 0510 0010 0000 086", "SI56051000100000086"},
        {"05100-0100000087", "05100-0100000087"},
        {"DE89 3704-0044 0532 0130 00", "DE89370400440532013000"},
        {"", ""},
    };
    for (const auto& [text, iban] : cases) EXPECT_EQ(bank_account_to_iban(text), QString(iban)) << text;
    EXPECT_TRUE(ui->messages().empty());
}

TEST(DocumentCode, VAndXCodes) {
    // After V six characters are enough, letters included. After X the seventh digit checks the
    // first six: 123456 sums to 77, remainder 0, digit 0. The zeros after it in X12345600000 take
    // no part, since a check over the ten digits before the last would ask for 4.
    const std::pair<const char*, bool> cases[] = {
        {"V123456", true},  {"vABCDEF", true},   {"V12345", false},   {"V1234567", false},
        {"X1234560", true}, {"x1234560", true},  {"X1234561", false}, {"X12345600000", true},
        {"X123456", false}, {"X12345A0", false}, {"A1234560", false}, {"", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_document_code(text), valid) << text;
}

TEST(DocumentCode, DCodes) {
    // Here the last digit checks all digits before it: 1234567 gives 9, and the sixteen digits
    // 1234567890123456 give 3. D00000000 is refused although its check digit 0 would agree.
    const std::pair<const char*, bool> cases[] = {
        {"D12345679", true},          {"d12345679", true},           {"D12345678", false},
        {"D123456", false},           {"D1234567", false},           {"D12ABCDEF", false},
        {"D12345678901234563", true}, {"D123456789012345630", false}, {"DA2345679", false},
        {"D00000000", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_d_code(text), valid) << text;
}

}  // namespace
}  // namespace zeter
