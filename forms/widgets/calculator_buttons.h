#pragma once
// The buttons of the desk calculator, shared by its arithmetic, its paper tape and its
// keypad.

namespace zeter {

enum class CalcButton {
    Back, Cancel, Clear,                 // Cancel: the entry (CE); Clear: everything (C)
    MemClear, MemRecall, MemStore, MemPlus,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Sign, Comma,
    Divide, Multiply, Subtract, Add,
    Sqrt, Percent, Reciprocal, Equals,
};

inline bool is_digit_button(CalcButton b) { return b >= CalcButton::Digit0 && b <= CalcButton::Digit9; }
inline bool is_arithmetic_button(CalcButton b) { return b >= CalcButton::Divide && b <= CalcButton::Add; }
inline int digit_of(CalcButton b) { return static_cast<int>(b) - static_cast<int>(CalcButton::Digit0); }

}  // namespace zeter
