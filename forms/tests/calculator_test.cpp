// The desk calculator: its paper tape as a table of keystrokes, its arithmetic and
// errors, and the window that sends typed keys to it.
#include "forms/widgets/calculator_engine.h"
#include "forms/widgets/calculator_form.h"
#include "forms/widgets/calculator_tape.h"
#include "form_test_support.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

// Keystrokes as text: digits, ",", + - * / % =, "C" clear, "E" cancel entry, "M" recall.
std::vector<CalcButton> keys_of(const QString& keys) {
    std::vector<CalcButton> out;
    for (QChar c : keys) {
        if (c.isDigit())
            out.push_back(static_cast<CalcButton>(static_cast<int>(CalcButton::Digit0) + c.digitValue()));
        else if (c == u',')
            out.push_back(CalcButton::Comma);
        else if (c == u'+')
            out.push_back(CalcButton::Add);
        else if (c == u'-')
            out.push_back(CalcButton::Subtract);
        else if (c == u'*')
            out.push_back(CalcButton::Multiply);
        else if (c == u'/')
            out.push_back(CalcButton::Divide);
        else if (c == u'%')
            out.push_back(CalcButton::Percent);
        else if (c == u'=')
            out.push_back(CalcButton::Equals);
        else if (c == u'C')
            out.push_back(CalcButton::Clear);
        else if (c == u'E')
            out.push_back(CalcButton::Cancel);
        else if (c == u'M')
            out.push_back(CalcButton::MemRecall);
    }
    return out;
}

// Runs the keys through the engine and the tape as the window does.
QStringList tape_of(const QString& keys) {
    CalculatorEngine engine;
    CalculatorTape tape;
    for (CalcButton b : keys_of(keys)) {
        tape.button_click(b, engine.value());
        if (const auto r = engine.press(b))
            tape.result(*r);
    }
    return tape.lines();
}

const QString kN2 = "N:2" + QString(30, u' ');
const QString kDashes(15, u'-');

TEST(CalculatorTape, TableOfKeystrokes) {
    struct Case {
        const char* keys;
        QStringList lines;
    } cases[] = {
        {"12+3,5=", {"12,00 +", "3,50 =", kN2, kDashes, "15,50  "}},
        // Two signs in a row: one line, the last sign.
        {"12+-3=", {"12,00 -", "3,00 =", kN2, kDashes, "9,00  "}},
        {"12*+", {"12,00 +"}},
        // A single number and "=": no N: line.
        {"7=", {"7,00 =", kDashes, "7,00  "}},
        // After a result "*" continues on the result line, which counts as the first.
        {"2+3=*4=",
         {"2,00 +", "3,00 =", kN2, kDashes, "5,00 *", "4,00 =", kN2, kDashes, "20,00  "}},
        // Clear writes an empty line and 0,00.
        {"5+C", {"5,00 +", "", "0,00  "}},
        // Percent of the sum: 200 + 10 % adds 20.
        {"200+10%", {"200,00 +", "10,00 %", kN2, kDashes, "220,00  "}},
        {"1234,5+1=", {"1.234,50 +", "1,00 =", kN2, kDashes, "1.235,50  "}},
        // A number after a result starts afresh below an empty line.
        {"2=3+", {"2,00 =", kDashes, "2,00  ", "", "3,00 +"}},
        // Operation then "=" without a number: the sign of the line changes.
        {"8+=", {"8,00 =", kDashes, "16,00  "}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tape_of(c.keys), c.lines) << c.keys;
}

TEST(CalculatorEngine, ArithmeticAndErrors) {
    struct Case {
        const char* keys;
        const char* display;
    } cases[] = {
        {"12+3,5=", "15,5"}, {"2+3*4=", "20"}, {"10-4=", "6"}, {"7/2=", "3,5"},
        {"5+=", "10"},       {"5+==", "15"},   {"50*10%", "5"}, {"12E3+1=", "4"},
        {"1/0=", "Napaka"},  {"1/0=5", "Napaka"}, {"1/0=C", "0"}, {"1/0=E7+1=", "8"},
        {"999999999999999*999999999999999=", "Napaka"},
    };
    for (const Case& c : cases) {
        CalculatorEngine e;
        for (CalcButton b : keys_of(c.keys))
            e.press(b);
        EXPECT_EQ(e.display_text(), QString(c.display)) << c.keys;
    }
    CalculatorEngine e;
    for (CalcButton b : keys_of("1/0="))
        e.press(b);
    EXPECT_EQ(e.error_text(), "Deljenje z nič ni mogoče");
    EXPECT_EQ(e.value(), 0);
    CalculatorEngine big;
    for (CalcButton b : keys_of("999999999999999*999999999999999="))
        big.press(b);
    EXPECT_EQ(big.error_text(), "Prekoračitev obsega kalkulatorja");
}

TEST(CalculatorTape, DivisionByZeroWritesNoResult) {
    EXPECT_EQ(tape_of("1/0="), (QStringList{"1,00 /", "0,00 =", kN2, kDashes}));
}

TEST_F(FormTest, CalculatorWindowTakesTypedKeysIntoTheCalculator) {
    QWidget owner;
    owner.show();
    QPointer<Tvf_kalkulator> calc = show_calculator(&owner);
    ASSERT_TRUE(calc);
    EXPECT_EQ(calc->windowTitle(), "Kalkulator");
    EXPECT_FALSE(calc->isModal());
    QApplication::setActiveWindow(calc);
    calc->cxCurrencyEdit1->setFocus();
    QTest::keyClicks(calc->cxCurrencyEdit1, "12+3,5");
    EXPECT_EQ(calc->cxCurrencyEdit1->text(), "3,5");  // the calculator's display, not typed text
    QTest::keyClick(calc->cxCurrencyEdit1, Qt::Key_Return);  // "="
    EXPECT_EQ(calc->cxCurrencyEdit1->text(), "15,5");
    EXPECT_EQ(calc->Memo1->toPlainText(), QStringList({"12,00 +", "3,50 =", kN2, kDashes, "15,50  "}).join('\n'));
    QTest::keyClicks(calc->cxCurrencyEdit1, "abc");
    EXPECT_EQ(calc->cxCurrencyEdit1->text(), "15,5");

    const QPoint at = calc->pos();
    QTest::keyClick(calc->cxCurrencyEdit1, Qt::Key_Right);
    EXPECT_EQ(calc->pos(), at + QPoint(20, 0));
    QTest::keyClick(calc->cxCurrencyEdit1, Qt::Key_Down);
    EXPECT_EQ(calc->pos(), at + QPoint(20, 20));
    QTest::keyClick(calc->cxCurrencyEdit1, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(calc.isNull() || !calc->isVisible());
}

TEST_F(FormTest, CalendarClosesWithEscape) {
    QWidget owner;
    owner.show();
    QPointer<Tvf_koledar> cal = show_calendar(&owner);
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->windowTitle(), "Koledar");
    QApplication::setActiveWindow(cal);
    cal->MonthCalendar1->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(cal.isNull() || !cal->isVisible());
}

}  // namespace
}  // namespace zeter
