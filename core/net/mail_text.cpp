/*
 * Prepares text for mail headers and bodies. Header values are flattened to one line, cut into
 * tokens by text_tokens or encoded_words, and joined by folded_header, which alone decides where
 * lines break. For bodies, crlf_line_breaks brings the line ends to one form.
 */
#include "core/net/mail_text.h"

#include <algorithm>

namespace zeter {

namespace {

// "=?UTF-8?B?" and "?=" take 12 of the 75 characters; 45 bytes give 60 of base64.
constexpr qsizetype kWordBytes = 45;
constexpr qsizetype kLine = 78;

bool printable_ascii_word(const QString& w) {
    // The limit of 68 leaves 10 columns for the field name, its colon and a blank: after
    // "Subject:" such a word ends at column 77.
    if (w.isEmpty() || w.size() > kLine - 10) return false;
    // A word that looks like an encoded word would be read as one.
    if (w.startsWith(u"=?")) return false;
    for (const QChar c : w)
        if (c.unicode() <= 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

}  // namespace

// The room for the first word is turned into bytes: 66 characters less 12 of framing leave 54,
// which is 13 groups of base64, or 39 bytes. Even a very small first_word still gives 3 bytes.
QList<QByteArray> encoded_words(const QString& text, int first_word) {
    QList<QByteArray> words;
    QByteArray chunk;
    // The bytes a word of that length holds: base64 in whole groups of 4.
    const qsizetype first_bytes = std::clamp<qsizetype>((first_word - 12) / 4 * 3, 3, kWordBytes);
    const auto flush = [&] {
        if (!chunk.isEmpty()) words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        // One character: a surrogate pair stays together.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        // The word is closed before the character that would overfill it, so each word decodes to
        // whole characters by itself. The smaller limit holds until the first word is out.
        if (chunk.size() + bytes.size() > (words.isEmpty() ? first_bytes : kWordBytes)) flush();
        chunk += bytes;
        i += n;
    }
    flush();
    return words;
}

QByteArray folded_header(const QByteArray& name, const QList<QByteArray>& tokens) {
    QByteArray out = name + ':';
    qsizetype line = out.size();
    bool first = true;
    for (const QByteArray& t : tokens) {
        // With 70 characters on the line a token of 7 still fits (70 + 1 + 7 = 78), one of 8 goes
        // to the next line. The first token stays beside the name whatever its length.
        if (!first && line + 1 + t.size() > kLine) {
            out += "\r\n";
            line = 0;
        }
        // After a fold this blank opens the new line and marks it as a continuation; without it
        // the line would be read as a new header field.
        out += ' ' + t;
        line += 1 + t.size();
        first = false;
    }
    return out + "\r\n";
}

QList<QByteArray> text_tokens(const QString& text, int first_word) {
    const QString t = one_line(text);
    if (t.isEmpty()) return {};
    const QStringList words = t.split(u' ');
    bool plain = true;
    for (const QString& w : words) plain = plain && printable_ascii_word(w);
    QList<QByteArray> out;
    if (plain) {
        for (const QString& w : words) out << w.toLatin1();
        return out;
    }
    // One unsuitable word sends the whole text into encoded words, blanks included, because
    // readers drop the blanks between neighbouring encoded words.
    return encoded_words(t, first_word);
}

QString crlf_line_breaks(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out += QStringLiteral("\r\n");
            // Skips the LF of a CR LF pair, which would otherwise give a second line break.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        } else if (c == u'\n') {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

QString one_line(const QString& s) {
    QString t;
    t.reserve(s.size());
    // Every control character (tabs and line breaks included) becomes one blank.
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        t += (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029) ? QChar(u' ') : c;
    }
    // Runs after the replacement, so the blanks left by a CR LF shrink to one and those at the
    // ends vanish.
    return t.simplified();
}

}  // namespace zeter
