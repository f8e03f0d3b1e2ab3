/*
 * Turns a mask into a regular expression one character at a time and anchors it, so the name must
 * match from its first character to its last.
 */
#include "core/files/file_mask.h"

#include <QRegularExpression>

namespace zeter {

bool has_wildcards(const QString& mask) { return mask.contains(u'*') || mask.contains(u'?'); }

bool matches_file_mask(const QString& file_name, const QString& mask) {
    if (mask.isEmpty() || mask == QLatin1String("*") || mask == QLatin1String("*.*")) return true;
    QString pattern;
    // Escaping keeps other characters literal: "a?.txt" takes "ab.txt" but not "abxtxt".
    for (QChar c : mask) {
        if (c == u'*')
            pattern += QLatin1String(".*");
        else if (c == u'?')
            pattern += u'.';
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re.match(file_name).hasMatch();
}

}  // namespace zeter
