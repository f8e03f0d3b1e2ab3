#pragma once
// The arithmetic of the desk calculator: an entry, a pending operation carried out by
// the next operation or "=", percent, square root, reciprocal and one memory. A result
// that is not a finite number (a division by zero, an overflow) puts the calculator in
// its error state: the display shows "Napaka" until Clear or Cancel. Pure: no widgets.

#include "forms/widgets/calculator_buttons.h"

#include <QString>

#include <optional>

namespace zeter {

class CalculatorEngine {
public:
    // Carries out the button; returns the result when the button produced one ("=" and
    // percent).
    std::optional<double> press(CalcButton button);

    double value() const;            // the number on the display
    QString display_text() const;    // as the display shows it (decimal comma)
    void set_display(double value);  // the linked edit's value
    bool error() const { return !error_text_.isEmpty(); }
    const QString& error_text() const { return error_text_; }
    double memory() const { return memory_; }

    static constexpr double kLimit = 1e15;  // larger results overflow

private:
    void start_entry();
    void digit(int d);
    bool apply_pending(double right);
    bool set_result(double x);
    void clear_all();

    QString entry_ = QStringLiteral("0");  // typed digits, "." as decimal point
    bool typing_ = false;                  // a number is being typed
    double accumulator_ = 0;
    std::optional<CalcButton> pending_;
    double last_operand_ = 0;  // "=" again repeats the last operation
    std::optional<CalcButton> last_op_;
    double memory_ = 0;
    QString error_text_;
};

}  // namespace zeter
