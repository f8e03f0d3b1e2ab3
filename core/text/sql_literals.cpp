#include "core/text/sql_literals.h"

namespace zeter {

QString sql_quote(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("' '");
    if (text.size() >= 2 && text.startsWith('\'') && text.endsWith('\'')) {
        QString inner = text.mid(1, text.size() - 2);
        inner.replace(QStringLiteral("''"), QString());
        if (!inner.contains('\'')) return text;
    }
    QString s = text;
    s.replace(QChar(0x02C8), QChar('\''));
    s.replace(QStringLiteral("'"), QStringLiteral("''"));
    return '\'' + s + '\'';
}

}  // namespace zeter
