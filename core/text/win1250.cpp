#include "core/text/win1250.h"

#include <QHash>

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zeter {

namespace {

// Characters of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// The byte of a character above 0x7F, 0 when the code page has none: a table for the
// characters up to U+017F, where most of them are, and a hash for the punctuation above.
constexpr char16_t kTableEnd = 0x180;

constexpr std::array<char, kTableEnd - 0x80> kLowTable = [] {
    std::array<char, kTableEnd - 0x80> t{};
    for (std::size_t i = 0; i < kHighHalf.size(); ++i)
        if (kHighHalf[i] < kTableEnd) t[kHighHalf[i] - 0x80] = static_cast<char>(0x80 + i);
    return t;
}();

const QHash<char16_t, char>& high_table() {
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (std::size_t i = 0; i < kHighHalf.size(); ++i)
            if (kHighHalf[i] >= kTableEnd) t.insert(kHighHalf[i], static_cast<char>(0x80 + i));
        return t;
    }();
    return table;
}

char byte_of(char16_t c) {
    if (c < kTableEnd) return kLowTable[c - 0x80];
    return high_table().value(c, 0);
}

}  // namespace

QByteArray to_win1250(const QString& text, bool* ok) {
    bool all = true;
    const qsizetype n = text.size();
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    QByteArray out;
    if (n > 0) {
        // No character takes more than a byte.
        out.resize(n);
        char* dst = out.data();
        qsizetype o = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = src[i];
            if (c < 0x80) {
                dst[o++] = static_cast<char>(c);
                continue;
            }
            const char b = byte_of(c);
            if (b != 0) {
                dst[o++] = b;
                continue;
            }
            all = false;
            dst[o++] = '?';
            // A character outside the BMP is one character, not two.
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) ++i;
        }
        out.truncate(o);
    }
    if (ok) *ok = all;
    return out;
}

namespace {

// Sixteen or eight bytes at a time while they are ASCII, which most texts are; from the
// first other byte on, one at a time.
[[gnu::always_inline]] inline void widen(const char* data, qsizetype size, char16_t* dst) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        if (_mm_movemask_epi8(bytes) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
    if (i + 8 <= size) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + i));
        if (_mm_movemask_epi8(bytes) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(bytes, zero));
            i += 8;
        }
    }
    // A shorter ASCII rest as the last eight bytes, which overlap the ones written (all of
    // them ASCII, written alike again).
    if (i < size && size - i < 8 && size >= 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + size - 8));
        if (_mm_movemask_epi8(bytes) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size - 8), _mm_unpacklo_epi8(bytes, zero));
            return;
        }
    }
#endif
    for (; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        dst[i] = b < 0x80 ? char16_t(b) : kHighHalf[b - 0x80];
    }
}

}  // namespace

QString from_win1250(const QByteArray& bytes) { return from_win1250(bytes.constData(), bytes.size()); }

QString from_win1250(const char* data, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    if (size > 0) widen(data, size, reinterpret_cast<char16_t*>(out.data()));
    return out;
}

}  // namespace zeter
