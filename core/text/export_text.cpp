/*
 * Prepares texts for export files. held_at judges the code point at an index, and export_text
 * steps through the text with it, copying what may be kept and replacing the rest. The other
 * functions cut a text without splitting a character and put a quote before what would read as a
 * formula.
 */
#include "core/text/export_text.h"

namespace zeter {

namespace {

// The mask drops the plane and the lowest bit, so both last code points of a plane match: 0x1FFFF
// & 0xFFFE is 0xFFFE.
bool non_character(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// The length of the code point at i (1 or 2), 0 when it is not one a file can hold.
int held_at(const QString& text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (c == 0) return 0;
    if (QChar::isHighSurrogate(c)) {
        if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode())) return 0;
        return non_character(QChar::surrogateToUcs4(c, text[i + 1].unicode())) ? 0 : 2;
    }
    if (QChar::isLowSurrogate(c) || non_character(c)) return 0;
    return 1;
}

}  // namespace

QString export_text(const QString& text) {
    qsizetype i = 0;
    while (i < text.size()) {
        const int n = held_at(text, i);
        if (n == 0) break;
        i += n;
    }
    // A text with nothing to replace is returned without building a new one.
    if (i == text.size()) return text;
    QString out = text.left(i);
    out.reserve(text.size());
    while (i < text.size()) {
        const int n = held_at(text, i);
        // A lone high surrogate moves on by one unit only, so the letter after it is kept.
        if (n == 0) {
            out += QChar(QChar::ReplacementCharacter);
            // A non-character beyond the first plane is one character of two code units.
            i += QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size() &&
                         QChar::isLowSurrogate(text[i + 1].unicode())
                     ? 2
                     : 1;
        } else {
            out += QStringView(text).mid(i, n);
            i += n;
        }
    }
    return out;
}

QString left_whole(const QString& text, qsizetype count) {
    if (count >= text.size()) return text;
    if (count <= 0) return {};
    // count lies between 1 and size - 1 here, so both indexes are valid.
    if (QChar::isHighSurrogate(text[count - 1].unicode()) && QChar::isLowSurrogate(text[count].unicode())) --count;
    return text.left(count);
}

bool starts_formula(QStringView text) {
    if (text.isEmpty()) return false;
    // Only the first character counts, so "-5" is guarded as well and becomes "'-5".
    switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r': return true;
    default: return false;
    }
}

QString formula_guarded(const QString& text) { return starts_formula(text) ? QLatin1Char('\'') + text : text; }

QString lossy_code_page_note() {
    return QStringLiteral("Nekaterih znakov ni v kodni strani Windows-1250: v datoteki so zapisani kot \"?\".");
}

}  // namespace zeter
