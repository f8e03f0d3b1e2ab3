#pragma once
// The modulo-11 check digit of tax numbers and of the X and D document codes.

#include <QStringView>

namespace zeter {

// Check digit of the digits before it: weights 2, 3, 4, ... from the rightmost digit
// leftwards; 11 - (sum mod 11), and 0 when the remainder is 0 or 1. -1 when the text is
// empty or holds anything but digits.
int modulo11_check_digit(QStringView digits);

}  // namespace zeter
