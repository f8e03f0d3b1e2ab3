/*
 * Computes a weighted modulo-11 check digit in one pass from the right.
 */
#include "core/identity/check_digit.h"

namespace zeter {

int modulo11_check_digit(QStringView digits) {
    if (digits.isEmpty()) return -1;
    long long sum = 0;
    int weight = 2;
    for (qsizetype i = digits.size() - 1; i >= 0; --i, ++weight) {
        const QChar c = digits[i];
        if (c < u'0' || c > u'9') return -1;
        sum += static_cast<long long>(c.unicode() - u'0') * weight;
    }
    const int r = static_cast<int>(sum % 11);
    // Remainders 0 and 1 would give 11 and 10, not single digits. For "12" the sum 4 + 3 = 7 gives
    // 4.
    return r <= 1 ? 0 : 11 - r;
}

}  // namespace zeter
