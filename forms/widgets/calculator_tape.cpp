/*
 * Writes the paper tape as a list of text lines that follows the calculator without computing
 * anything itself. button_click() adds or re-signs lines before the engine acts, and result() must
 * follow it, because the next operation puts its sign on that result line. 5 + 3 = gives "5,00 +",
 * "3,00 =", "N:2" padded with blanks, a rule of dashes and "8,00".
 */
#include "forms/widgets/calculator_tape.h"

#include "core/text/number_text.h"

namespace zeter {

namespace {
QString sign_of(CalcButton b) {
    switch (b) {
    case CalcButton::Divide: return QStringLiteral("/");
    case CalcButton::Multiply: return QStringLiteral("*");
    case CalcButton::Subtract: return QStringLiteral("-");
    case CalcButton::Add: return QStringLiteral("+");
    case CalcButton::Equals: return QStringLiteral("=");
    default: return {};
    }
}

bool ends_with_sign(const QString& line) {
    return line.endsWith(u'/') || line.endsWith(u'*') || line.endsWith(u'-') || line.endsWith(u'+') ||
           line.endsWith(u'=');
}
}  // namespace

QString CalculatorTape::number_text(double value) { return format_amount(40, value).trimmed(); }

void CalculatorTape::clear() {
    lines_.clear();
    LastOp = CalcButton::Clear;
    NumberEntered = false;
    nCount = 0;
}

void CalculatorTape::button_click(CalcButton button, double display) {
    if (button == CalcButton::Cancel || button == CalcButton::Clear) {
        lines_ << QString() << QStringLiteral("0,00  ");
        LastOp = button;
        NumberEntered = false;
    } else if (is_digit_button(button) || button == CalcButton::MemRecall) {
        NumberEntered = true;
    } else if (is_arithmetic_button(button)) {
        entry(button, display);
        LastOp = button;
    } else if (button == CalcButton::Percent || button == CalcButton::Equals) {
        entry(button, display);
        // The count of operands is printed only when there were at least two.
        if (nCount > 1)
            lines_ << QStringLiteral("N:") + QString::number(nCount) + QString(30, u' ');
        nCount = 0;
        lines_ << QString(15, u'-');
        // Percent closes a calculation just as "=" does, so both are remembered as Equals.
        LastOp = CalcButton::Equals;
    }
}

// The two blanks stand where an entry has its blank and sign; resign_last_line() trims them off.
void CalculatorTape::result(double value) { lines_ << number_text(value) + QStringLiteral("  "); }

void CalculatorTape::resign_last_line(CalcButton button) {
    if (lines_.isEmpty())
        return;
    // 5 + * turns "5,00 +" into "5,00 *", just as the engine swaps its pending operation.
    QString line = lines_.last().trimmed();
    if (ends_with_sign(line))
        line = line.left(line.size() - 1).trimmed();
    lines_.last() = line + u' ' + sign_of(button);
}

void CalculatorTape::entry(CalcButton button, double display) {
    const bool after_reset =
        LastOp == CalcButton::Cancel || LastOp == CalcButton::Clear || LastOp == CalcButton::Equals;
    if (!after_reset || NumberEntered) {
        const bool sign_key = is_arithmetic_button(button) || button == CalcButton::Equals;
        if (NumberEntered || !sign_key || !is_arithmetic_button(LastOp)) {
            // A newly typed number after a result starts a new calculation, set off by an empty
            // line.
            if (LastOp == CalcButton::Equals)
                lines_ << QString();
            QString line = number_text(display) + u' ';
            if (button == CalcButton::Percent)
                line += u'%';
            line += sign_of(button);
            lines_ << line;
            ++nCount;
        } else {
            // An operation right after another one: the last sign is the one that counts.
            resign_last_line(button);
        }
    } else if (is_arithmetic_button(button)) {
        // The previous result starts the new calculation.
        resign_last_line(button);
        // The carried-over result counts as the first operand: after 8, + 2 = prints "N:2". The
        // zero line of C or CE is not counted.
        if (LastOp == CalcButton::Equals)
            ++nCount;
    }
    NumberEntered = false;
}

}  // namespace zeter
