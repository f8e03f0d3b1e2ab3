#pragma once
// The paper tape of the desk calculator: which lines a button adds before the
// calculator carries it out, and the result line after it. Numbers are written as
// amounts (1.234,50). Pure: no widgets.

#include "forms/widgets/calculator_buttons.h"

#include <QStringList>

namespace zeter {

class CalculatorTape {
public:
    // Before the calculator carries out the button; display is the value it shows.
    void button_click(CalcButton button, double display);
    // The calculator's result.
    void result(double value);
    void clear();

    const QStringList& lines() const { return lines_; }
    int count() const { return nCount; }

    // The line text of a number: thousands points, two decimals.
    static QString number_text(double value);

private:
    void entry(CalcButton button, double display);
    // The last line without a trailing operation sign, with " " and the sign.
    void resign_last_line(CalcButton button);

    QStringList lines_;
    CalcButton LastOp = CalcButton::Clear;
    bool NumberEntered = false;
    int nCount = 0;
};

}  // namespace zeter
