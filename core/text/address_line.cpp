/*
 * Cuts a trimmed address line at its first blank and takes the first word as the postal code only
 * when it holds a digit; both parts then have line breaks and no-break spaces turned into blanks.
 */
#include "core/text/address_line.h"

namespace zeter {

namespace {

bool has_digit(const QString& s) {
    for (QChar c : s)
        if (c.isDigit()) return true;
    return false;
}

QString clean(QString s) {
    s.replace(u'\n', u' ').replace(u'\r', u' ').replace(QChar(0x00A0), u' ');
    return s.trimmed();
}

}  // namespace

PostalCodeAndTown split_address_line(const QString& line) {
    const QString t = line.trimmed();
    PostalCodeAndTown r;
    const qsizetype blank = t.indexOf(u' ');
    if (blank < 0) {
        (has_digit(t) ? r.postal_code : r.town) = t;
    } else {
        const QString first = t.left(blank);
        if (has_digit(first)) {
            r.postal_code = first;
            // At most 98 characters after the blank are kept, counted before the trimming.
            r.town = t.mid(blank + 1, 98).trimmed();
        } else {
            r.town = t;
        }
    }
    r.postal_code = clean(r.postal_code);
    r.town = clean(r.town);
    return r;
}

}  // namespace zeter
