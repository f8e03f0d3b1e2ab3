/*
 * Cuts the search text into words and turns each into one LIKE term on the given field; text
 * without words leaves the condition empty.
 */
#include "scanning/viewer/search_words.h"

namespace zeter::scanning {

QStringList split_search_words(const QString& text) {
    QStringList words;
    QString word;
    auto flush = [&] {
        const QString w = word.trimmed();
        if (!w.isEmpty() && w != QLatin1String("+")) words << w;
        word.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('+'))
            flush();
        else
            word += c;
    }
    flush();
    return words;
}

void build_like_condition(const QString& text, const QString& field, bool or_words, QString& condition) {
    condition.clear();
    const QString joiner = or_words ? QStringLiteral(" or ") : QStringLiteral(" and ");
    // With field F and or_words, "a+b" gives " or F like '%a%' or F like '%b%'".
    for (QString w : split_search_words(text))
        condition += joiner + field + QStringLiteral(" like '%") + w.replace(QLatin1Char('\''), QStringLiteral("''")) +
                     QStringLiteral("%'");
}

}  // namespace zeter::scanning
