/*
 * Plain string functions that work by index and keep no state; the two that edit names return
 * their input when the pattern is missing.
 */
#include "core/files/name_helpers.h"

#include "core/text/number_text.h"

namespace zeter {

QString strip_number_suffix(const QString& name) {
    qsizetype i = name.size() - 1;
    while (i >= 0 && is_ascii_digit(name.at(i))) --i;
    // The middle test demands at least one digit: "Name_12" stops at i = 4 and keeps four
    // characters.
    if (i >= 0 && i < name.size() - 1 && name.at(i) == u'_') return name.left(i);
    return name;
}

QString drop_number_after_underscore(const QString& text, qsizetype start) {
    const qsizetype u = text.indexOf(u'_', std::max<qsizetype>(start, 0));
    if (u < 0 || u == text.size() - 1 || !is_ascii_digit(text.at(u + 1))) return text;
    qsizetype end = u + 1;
    while (end < text.size() && is_ascii_digit(text.at(end))) ++end;
    // "A_12_B" is first joined as "A__B", which the replacement below reduces to "A_B".
    QString result = text.left(u + 1) + text.mid(end);
    result.replace(QLatin1String("__"), QLatin1String("_"));
    return result;
}

void split_to_list(QStringList& list, const QString& text, QChar separator) {
    QString rest = text.trimmed();
    while (!rest.isEmpty()) {
        const qsizetype p = rest.indexOf(separator);
        if (p < 0) {
            list << rest;
            return;
        }
        list << rest.left(p);
        rest = rest.mid(p + 1).trimmed();
    }
}

}  // namespace zeter
