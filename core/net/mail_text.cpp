#include "core/net/mail_text.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace zeter {

namespace {

// "=?UTF-8?B?" and "?=" take 12 of the 75 characters; 45 bytes give 60 of base64.
constexpr qsizetype kWordBytes = 45;
constexpr qsizetype kLine = 78;

bool printable_ascii_word(const QString& w) {
    if (w.isEmpty() || w.size() > kLine - 10) return false;
    // A word that looks like an encoded word would be read as one.
    if (w.startsWith(u"=?")) return false;
    for (const QChar c : w)
        if (c.unicode() <= 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

}  // namespace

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
        if (!first && line + 1 + t.size() > kLine) {
            out += "\r\n";
            line = 0;
        }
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
    return encoded_words(t, first_word);
}

QString crlf_line_breaks(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out += QStringLiteral("\r\n");
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        } else if (c == u'\n') {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

qsizetype base64_lines_size(qsizetype bytes) {
    const qsizetype encoded = (bytes + 2) / 3 * 4;
    return encoded + (encoded + 75) / 76 * 2;
}

void append_base64_lines(QByteArray& out, const QByteArray& data) {
    if (data.isEmpty()) return;
    const qsizetype start = out.size();
    out.resize(start + base64_lines_size(data.size()));
    write_base64_lines(data.constData(), data.size(), out.data() + start);
}

char* write_base64_lines(const char* data, qsizetype n, char* o) {
    if (n <= 0) return o;
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    // Two digits for every 12 bits, looked up at once (attachments of many megabytes pass here).
    static const auto pairs = [] {
        std::array<char, 4096 * 2> t{};
        for (unsigned v = 0; v < 4096; ++v) {
            t[v * 2] = kDigits[v >> 6];
            t[v * 2 + 1] = kDigits[v & 63];
        }
        return t;
    }();
    // Whole lines: 57 bytes give 76 characters, six bytes (48 bits, eight digits) at a time
    // but the last three. No load reaches past the line.
    qsizetype i = 0;
    for (; i + 57 <= n; i += 57) {
        const unsigned char* line = in + i;
        for (int k = 0; k < 54; k += 6) {
            const std::uint64_t v = qFromBigEndian<std::uint64_t>(line + k) >> 16;
            char digits[8];
            std::memcpy(digits, &pairs[((v >> 36) & 0xfff) * 2], 2);
            std::memcpy(digits + 2, &pairs[((v >> 24) & 0xfff) * 2], 2);
            std::memcpy(digits + 4, &pairs[((v >> 12) & 0xfff) * 2], 2);
            std::memcpy(digits + 6, &pairs[(v & 0xfff) * 2], 2);
            std::memcpy(o, digits, 8);
            o += 8;
        }
        const unsigned v = (unsigned(line[54]) << 16) | (unsigned(line[55]) << 8) | line[56];
        std::memcpy(o, &pairs[(v >> 12) * 2], 2);
        std::memcpy(o + 2, &pairs[(v & 0xfff) * 2], 2);
        o += 4;
        *o++ = '\r';
        *o++ = '\n';
    }
    if (i == n) return o;
    // The last, shorter line, padded.
    for (; i < n; i += 3) {
        const unsigned a = in[i];
        const unsigned b = i + 1 < n ? in[i + 1] : 0;
        const unsigned c = i + 2 < n ? in[i + 2] : 0;
        *o++ = kDigits[a >> 2];
        *o++ = kDigits[((a & 3) << 4) | (b >> 4)];
        *o++ = i + 1 < n ? kDigits[((b & 15) << 2) | (c >> 6)] : '=';
        *o++ = i + 2 < n ? kDigits[c & 63] : '=';
    }
    *o++ = '\r';
    *o++ = '\n';
    return o;
}

QByteArray base64_lines(const QByteArray& data) {
    QByteArray out;
    append_base64_lines(out, data);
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
    return t.simplified();
}

}  // namespace zeter
