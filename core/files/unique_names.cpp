/*
 * Makes short names by packing the current moment and a random number into one integer and writing
 * it in base 35.
 */
#include "core/files/unique_names.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace zeter {

std::uint64_t unique_name_number(const QDateTime& moment, int random) {
    const QDate d = moment.date();
    const QTime t = moment.time();
    // Each factor is the number of values the next field can take, so different fields never give
    // the same sum. Day 1 at midnight with random 5 gives 86400000 * 23 + 5 = 1987200005. Month
    // and year are not in it.
    std::uint64_t n = static_cast<std::uint64_t>(d.day());
    n = n * 24 + static_cast<std::uint64_t>(t.hour());
    n = n * 60 + static_cast<std::uint64_t>(t.minute());
    n = n * 60 + static_cast<std::uint64_t>(t.second());
    n = n * 1000 + static_cast<std::uint64_t>(t.msec());
    return n * 23 + static_cast<std::uint64_t>(random);
}

QString to_base35(std::uint64_t n) {
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXY";
    if (n == 0) return QStringLiteral("0");
    QString out;
    // The lowest digit comes out first, hence prepend: 36 gives "1", then "1" again, so "11".
    while (n > 0) {
        out.prepend(QLatin1Char(digits[n % 35]));
        n /= 35;
    }
    return out;
}

QString random_unique_name() {
    return to_base35(unique_name_number(QDateTime::currentDateTime(), static_cast<int>(QRandomGenerator::global()->bounded(23))));
}

}  // namespace zeter
