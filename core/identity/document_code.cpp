/*
 * Accepts or refuses document codes by first letter, length and, for the numeric ones, the check
 * digit at the end.
 */
#include "core/identity/document_code.h"

#include "core/identity/check_digit.h"
#include "core/text/number_text.h"

namespace zeter {

namespace {

// For "124" the digits "12" give 4, so it holds. Two digits are the least that leave one to
// compute from.
bool check_digit_holds(QStringView digits) {
    if (digits.size() < 2 || !is_all_digits(digits)) return false;
    return modulo11_check_digit(digits.chopped(1)) == digits.back().unicode() - u'0';
}

}  // namespace

bool is_valid_document_code(const QString& text) {
    if (text.isEmpty()) return false;
    const QChar first = text.at(0).toUpper();
    if (first == u'V') return text.size() == 7;
    if (first != u'X') return false;
    const QStringView digits = QStringView(text).mid(1, 7);
    return digits.size() == 7 && check_digit_holds(digits);
}

bool is_valid_d_document_code(const QString& text) {
    const QString t = text.toUpper();
    if (t.size() < 8 || t.size() > 18 || t.at(0) != u'D') return false;
    const QStringView number = QStringView(t).mid(1);
    if (!is_all_digits(number)) return false;
    bool ok = false;
    // At most 17 digits get here, which fit 64 bits. The value serves to refuse all zeros, whose
    // check digit 0 would hold.
    const qlonglong value = number.toLongLong(&ok);
    return ok && value > 0 && check_digit_holds(number);
}

}  // namespace zeter
