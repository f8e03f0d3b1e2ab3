/*
 * Converts between UTF-16 and bytes by page number: 65001 goes to Qt's UTF-8 conversion, 1252 is
 * mapped here, and any other number goes to the Windows-1250 converter. Both directions of 1252
 * use one table, indexed by byte to decode and searched by character to encode.
 */
#include "core/text/windows_code_pages.h"

#include "core/text/win1250.h"

#include <array>

namespace zeter {

namespace {

// Page 1252 differs from Latin-1 only in 0x80-0x9F; its five unassigned bytes map to
// the C1 controls of the same number, as in the 1250 converter.
constexpr std::array<char16_t, 32> k1252Controls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// Callers handle characters below 0x80 themselves, so 0 is free to mean that the page lacks c.
unsigned char byte_1252(char16_t c) {
    if (c >= 0xA0 && c <= 0xFF)
        return static_cast<unsigned char>(c);
    // The position gives the byte: U+20AC at 0 is 0x80, U+0178 at 31 is 0x9F.
    for (std::size_t i = 0; i < k1252Controls.size(); ++i)
        if (k1252Controls[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return 0;
}

}  // namespace

QString decode_code_page(const QByteArray& bytes, int code_page) {
    if (code_page == 65001)
        return QString::fromUtf8(bytes);
    if (code_page != 1252)
        return from_win1250(bytes);
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Outside 0x80-0x9F the byte is the character's number: 0xE9 is U+00E9.
        out.append(b >= 0x80 && b < 0xA0 ? QChar(k1252Controls[b - 0x80]) : QChar(b));
    }
    return out;
}

QByteArray encode_code_page(const QString& text, int code_page, bool* ok) {
    if (code_page == 65001) {
        if (ok)
            *ok = true;
        return text.toUtf8();
    }
    if (code_page != 1252)
        return to_win1250(text, ok);
    bool all = true;
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const unsigned char b = c < 0x80 ? static_cast<unsigned char>(c) : byte_1252(c);
        // The range test matters: U+0000 encodes to a genuine 0 byte.
        if (c >= 0x80 && b == 0) {
            all = false;
            out.append('?');
            continue;
        }
        out.append(static_cast<char>(b));
    }
    if (ok)
        *ok = all;
    return out;
}

unsigned char code_page_byte(char16_t c, int code_page) {
    if (c < 0x80)
        return 0;
    if (code_page == 1252)
        return byte_1252(c);
    bool ok = false;
    const QByteArray b = to_win1250(QString(QChar(c)), &ok);
    // A missing character comes back as '?', so only ok shows the failure.
    return ok ? static_cast<unsigned char>(b.at(0)) : 0;
}

}  // namespace zeter
