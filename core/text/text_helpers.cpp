/*
 * Matches, pads, cuts and joins texts. The two ASCII matchers fold only the text's side through
 * ascii_upper, so the pattern must already be upper case. The plain pads are the filling ones with
 * a blank, and join_list leaves quoting to quote_sql_text. next_token and split_to_list_upper
 * change the variable the caller passes in.
 */
#include "core/text/text_helpers.h"

#include "core/text/sql_literals.h"

#include <algorithm>

namespace zeter {


bool equals_ascii_any_case(QStringView text, QLatin1String upper) {
    if (text.size() != upper.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (ascii_upper(text[i].unicode()) != char16_t(upper[i].unicode())) return false;
    return true;
}

bool contains_ascii_any_case(QStringView text, QLatin1String upper) {
    const qsizetype n = upper.size();
    if (n == 0) return true;
    const char16_t first = char16_t(upper[0].unicode());
    // Both cases of the first character are worked out once, so a position that cannot match costs
    // two plain comparisons. A text shorter than the pattern never enters the loop.
    const char16_t first_lower = first >= u'A' && first <= u'Z' ? char16_t(first - u'A' + u'a') : first;
    const char16_t* data = text.utf16();
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        if (data[i] != first && data[i] != first_lower) continue;
        qsizetype j = 1;
        while (j < n && ascii_upper(data[i + j]) == char16_t(upper[j].unicode())) ++j;
        if (j == n) return true;
    }
    return false;
}

// There is no upper limit: "A" gives 17, so a caller that needs 0 to 9 must check the character
// first.
int digit_value(QChar c) { return c.unicode() < u'0' ? 0 : c.unicode() - u'0'; }

bool flag_char_set(QChar c) { return c != u' ' && c != u'0' && c != u'N'; }

// The mask makes n wrap instead of failing: 128 gives "0" again, and -1 counts as 127.
QChar number_to_char(int n) { return QChar(static_cast<char16_t>(u'0' + (n & 0x7F))); }

QChar number_to_char_checked(int n) {
    // 207 is the last n that stays within Latin-1, as 48 + 207 = 255.
    if (n < 0 || n > 207) return u'0';
    return QChar(static_cast<char16_t>(u'0' + n));
}

QString pad_right_with(const QString& text, QChar fill, int length) {
    if (text.size() >= length) return text;
    return text + QString(length - text.size(), fill);
}

QString pad_left_with(const QString& text, QChar fill, int length) {
    if (text.size() >= length) return text;
    return QString(length - text.size(), fill) + text;
}

QString pad_right(const QString& text, int length) { return pad_right_with(text, u' ', length); }
QString pad_left(const QString& text, int length) { return pad_left_with(text, u' ', length); }

QString center_text_with(const QString& text, QChar fill, int width) {
    const int fills = width - static_cast<int>(text.size());
    if (fills <= 0) return text;
    const int left = fills / 2;
    return QString(left, fill) + text + QString(fills - left, fill);
}

QString repeat_char(QChar c, int n) { return n <= 0 ? QString() : QString(n, c); }

QString right_part(const QString& text, int n) {
    if (n <= 0) return {};
    return text.size() <= n ? text : text.right(n);
}

QString next_token(const QString& separator, QString& text) {
    // An empty separator would be found at 0 and cut nothing, so a loop running until text is
    // empty would not end.
    const int at = separator.isEmpty() ? -1 : static_cast<int>(text.indexOf(separator));
    if (at < 0) {
        QString all = text;
        text.clear();
        return all;
    }
    QString part = text.left(at);
    // A separator at the very end leaves text empty, the same as no rest at all: "a;" yields "a",
    // and the empty part after it goes unnoticed by such a loop.
    text.remove(0, at + separator.size());
    return part;
}

void split_to_list_upper(QStringList& list, const QString& text, bool allow_duplicates, bool clear_first,
                         QChar separator) {
    if (clear_first) list.clear();
    const QString t = text.toUpper().trimmed();
    if (t.isEmpty()) return;
    for (const QString& piece : t.split(separator)) {
        const QString part = piece.trimmed();
        if (part.isEmpty()) continue;
        // Without clear_first, entries from before the call count as duplicates too. The
        // comparison is case-sensitive, so an earlier "abc" does not keep "ABC" out.
        if (allow_duplicates || !list.contains(part)) list << part;
    }
}

QString join_list(const QStringList& list, QChar separator, bool quote) {
    QString out;
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0) out += separator;
        out += quote ? quote_sql_text(list[i]) : list[i];
    }
    return out;
}

bool is_valid_file_name(const QString& name_in, bool name_part_only) {
    QString name = name_in;
    if (name_part_only) {
        // A mark that is absent gives -1, so a name with none of them is kept from position 0.
        // "C:\a\b.txt" cuts at 4 and leaves "b.txt"; a path ending in a mark leaves nothing and is
        // refused below.
        const int cut = static_cast<int>(std::max({name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'), name.lastIndexOf(u':')}));
        name = name.mid(cut + 1);
    }
    if (name.isEmpty()) return false;
    static const QString bad = QStringLiteral("\"*/:<>?\\|");
    for (QChar c : name)
        if (c.unicode() <= 255 && bad.contains(c)) return false;
    return true;
}

}  // namespace zeter
