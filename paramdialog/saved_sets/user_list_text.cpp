/*
 * Writes names into one bracketed text, takes such a text apart and builds a search pattern for
 * one name. All three directions use the same validity check, and because a valid name holds no
 * bracket, the first "]" after a "[" ends that name.
 */
#include "paramdialog/saved_sets/user_list_text.h"

namespace zeter {

bool is_valid_set_user(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('[')) && !name.contains(QLatin1Char(']'));
}

std::optional<QString> build_user_list_text(const QStringList& names, QString* bad_name) {
    QString text;
    for (const QString& name : names) {
        if (!is_valid_set_user(name)) {
            if (bad_name)
                *bad_name = name;
            return std::nullopt;
        }
        text += QLatin1Char('[') + name + QLatin1Char(']');
    }
    return text;
}

std::optional<QStringList> parse_user_list_text(const QString& text) {
    QStringList names;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (text[pos] != QLatin1Char('['))
            return std::nullopt;
        const qsizetype close = text.indexOf(QLatin1Char(']'), pos + 1);
        if (close < 0)
            return std::nullopt;
        // For "[ana][bo]" the first pass finds close = 4, takes "ana" and sets pos to 5; the
        // second takes "bo" and ends at 9, the text's size.
        const QString name = text.mid(pos + 1, close - pos - 1);
        if (!is_valid_set_user(name))
            return std::nullopt;
        names << name;
        pos = close + 1;
    }
    return names;
}

std::optional<QString> user_list_like_pattern(const QString& name) {
    if (!is_valid_set_user(name))
        return std::nullopt;
    // Unescaped, the "_" in "a_b" would also match "[axb]".
    QString escaped;
    for (const QChar c : name) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QStringLiteral("%[") + escaped + QStringLiteral("]%");
}

}  // namespace zeter
