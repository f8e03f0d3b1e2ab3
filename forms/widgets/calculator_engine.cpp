/*
 * Works the desk calculator one button at a time, keeping the number on display as text in entry_
 * so that digits, comma and Back can edit it. press() routes the button; an operation folds the
 * displayed number into accumulator_ through apply_pending(), and set_result() writes the outcome
 * back as text. Operations run in the order typed, without precedence: 5 + 3 * 2 = gives 16. Once
 * error_text_ is set, only Clear and Cancel get through.
 */
#include "forms/widgets/calculator_engine.h"

#include <cmath>

namespace zeter {

namespace {
QString number_entry(double x) {
    // 'g' turns 0.00001 into 1e-05, but the entry has to stay plain digits because the keys edit
    // it as text; such a number is written with two decimals instead.
    QString s = QString::number(x, 'g', 15);
    return s.contains(u'e') ? QString::number(x, 'f', 2) : s;
}
}  // namespace

double CalculatorEngine::value() const { return error() ? 0 : entry_.toDouble(); }

QString CalculatorEngine::display_text() const {
    if (error())
        return QStringLiteral("Napaka");
    QString s = entry_;
    s.replace(u'.', u',');
    return s;
}

void CalculatorEngine::set_display(double x) {
    if (error())
        return;
    entry_ = number_entry(x);
    typing_ = false;
}

void CalculatorEngine::clear_all() {
    entry_ = QStringLiteral("0");
    typing_ = false;
    accumulator_ = 0;
    pending_.reset();
    last_op_.reset();
    error_text_.clear();
}

// typing_ false means the display holds a result or a recalled number, which the next digit
// replaces instead of extending.
void CalculatorEngine::start_entry() {
    if (!typing_) {
        entry_ = QStringLiteral("0");
        typing_ = true;
    }
}

void CalculatorEngine::digit(int d) {
    start_entry();
    const QString digits = QString(entry_).remove(u'-').remove(u'.');
    if (digits.size() >= 15)
        return;  // the display holds 15 digits
    // A lone zero is replaced, so 0 then 7 gives 7, while "0." is kept and grows to 0.7. "-0" is
    // what Back leaves of "-0.5" after two presses.
    if (entry_ == QLatin1String("0"))
        entry_ = QString::number(d);
    else if (entry_ == QLatin1String("-0"))
        entry_ = QStringLiteral("-") + QString::number(d);
    else
        entry_ += QString::number(d);
}

bool CalculatorEngine::set_result(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= kLimit) {
        error_text_ = QStringLiteral("Prekoračitev obsega kalkulatorja");
        return false;
    }
    // Negative zero compares equal to 0 and is replaced, or the display would show "-0".
    entry_ = number_entry(x == 0 ? 0.0 : x);
    typing_ = false;
    return true;
}

bool CalculatorEngine::apply_pending(double right) {
    // The first operand has nothing to be combined with and only fills the accumulator. pending_
    // is left as it is; the caller sets or resets it.
    if (!pending_) {
        accumulator_ = right;
        return true;
    }
    double x = accumulator_;
    switch (*pending_) {
    case CalcButton::Add: x += right; break;
    case CalcButton::Subtract: x -= right; break;
    case CalcButton::Multiply: x *= right; break;
    case CalcButton::Divide:
        if (right == 0) {
            error_text_ = QStringLiteral("Deljenje z nič ni mogoče");
            return false;
        }
        x /= right;
        break;
    default: break;
    }
    if (!set_result(x))
        return false;
    accumulator_ = x;
    return true;
}

std::optional<double> CalculatorEngine::press(CalcButton b) {
    if (error() && b != CalcButton::Clear && b != CalcButton::Cancel)
        return std::nullopt;
    if (is_digit_button(b)) {
        digit(digit_of(b));
        return std::nullopt;
    }
    switch (b) {
    case CalcButton::Clear: clear_all(); break;
    case CalcButton::Cancel:
        // After an error the whole calculation is dropped, though memory_ survives. Otherwise only
        // the entry goes: 5 + 3 CE 4 = gives 9.
        if (error())
            clear_all();
        entry_ = QStringLiteral("0");
        typing_ = false;
        break;
    case CalcButton::Back:
        if (typing_) {
            entry_.chop(1);
            if (entry_.isEmpty() || entry_ == QLatin1String("-"))
                entry_ = QStringLiteral("0");
        }
        break;
    case CalcButton::Comma:
        start_entry();
        if (!entry_.contains(u'.'))
            entry_ += u'.';
        break;
    case CalcButton::Sign:
        if (entry_.startsWith(u'-'))
            entry_.remove(0, 1);
        else if (entry_ != QLatin1String("0"))
            entry_.prepend(u'-');
        break;
    case CalcButton::MemClear: memory_ = 0; break;
    case CalcButton::MemRecall: set_display(memory_); break;
    case CalcButton::MemStore: memory_ = value(); typing_ = false; break;
    case CalcButton::MemPlus: memory_ += value(); typing_ = false; break;
    case CalcButton::Sqrt:
        if (value() < 0) {
            error_text_ = QStringLiteral("Neveljaven vnos");
            break;
        }
        set_result(std::sqrt(value()));
        break;
    case CalcButton::Reciprocal:
        if (value() == 0) {
            error_text_ = QStringLiteral("Deljenje z nič ni mogoče");
            break;
        }
        set_result(1 / value());
        break;
    case CalcButton::Divide:
    case CalcButton::Multiply:
    case CalcButton::Subtract:
    case CalcButton::Add:
        // Without a newly typed number a second operation only replaces the first: 5 + * 3 = gives
        // 15.
        if (typing_ || !pending_) {
            if (!apply_pending(value()))
                break;
        }
        pending_ = b;
        typing_ = false;
        break;
    case CalcButton::Percent: {
        if (!pending_)
            return set_result(0) ? std::optional<double>(0) : std::nullopt;
        const bool additive = *pending_ == CalcButton::Add || *pending_ == CalcButton::Subtract;
        // With + and - the percentage is taken of the accumulator: 200 + 10 % adds 20 and gives
        // 220. With * and / it is a plain hundredth: 200 * 10 % gives 20.
        const double part = additive ? accumulator_ * value() / 100 : value() / 100;
        last_operand_ = part;
        last_op_ = pending_;
        if (!apply_pending(part))
            break;
        pending_.reset();
        return value();
    }
    case CalcButton::Equals:
        if (pending_) {
            last_operand_ = value();
            last_op_ = pending_;
            if (!apply_pending(last_operand_))
                break;
            pending_.reset();
        } else if (last_op_) {
            // "=" again applies the last operation and operand to the number on display: 5 + 3 =
            // gives 8, the next "=" 11.
            accumulator_ = value();
            pending_ = last_op_;
            if (!apply_pending(last_operand_))
                break;
            pending_.reset();
        }
        typing_ = false;
        return value();
    default: break;
    }
    return std::nullopt;
}

}  // namespace zeter
