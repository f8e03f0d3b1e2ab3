#include "core/net/base64_lines.h"

#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZETER_BASE64_AVX2 1
#endif

namespace zeter {

namespace {

// One line of 76 digits and its CR LF.
constexpr qsizetype kLineBytes = kBase64LineBytes;
constexpr qsizetype kLineChars = 78;

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

using WholeLines = char* (*)(const unsigned char* in, qsizetype lines, char* out);

// Two digits for every 12 bits, looked up at once; six bytes (48 bits, eight digits) at a
// time but the last three of a line. No load reaches past the line.
char* portable_lines(const unsigned char* in, qsizetype lines, char* o) {
    static const auto pairs = [] {
        std::array<char, 4096 * 2> t{};
        for (unsigned v = 0; v < 4096; ++v) {
            t[v * 2] = kDigits[v >> 6];
            t[v * 2 + 1] = kDigits[v & 63];
        }
        return t;
    }();
    for (qsizetype l = 0; l < lines; ++l, in += kLineBytes) {
        for (int k = 0; k < 54; k += 6) {
            const std::uint64_t v = qFromBigEndian<std::uint64_t>(in + k) >> 16;
            char digits[8];
            std::memcpy(digits, &pairs[((v >> 36) & 0xfff) * 2], 2);
            std::memcpy(digits + 2, &pairs[((v >> 24) & 0xfff) * 2], 2);
            std::memcpy(digits + 4, &pairs[((v >> 12) & 0xfff) * 2], 2);
            std::memcpy(digits + 6, &pairs[(v & 0xfff) * 2], 2);
            std::memcpy(o, digits, 8);
            o += 8;
        }
        const unsigned v = (unsigned(in[54]) << 16) | (unsigned(in[55]) << 8) | in[56];
        std::memcpy(o, &pairs[(v >> 12) * 2], 2);
        std::memcpy(o + 2, &pairs[(v & 0xfff) * 2], 2);
        o += 4;
        *o++ = '\r';
        *o++ = '\n';
    }
    return o;
}

#if defined(ZETER_BASE64_AVX2)

// Twelve bytes in each 128-bit lane (the first twelve of each) into sixteen digits, as
// four groups of three: the bytes of each group set in its 32-bit part as b1 b0 b2 b1,
// its four sextets moved into the part's four bytes by masks and multiplies, and each
// sextet turned into its digit by adding the offset of its range (A-Z, a-z, 0-9, +, /),
// which a byte shuffle looks up.
__attribute__((target("avx2"))) __m256i lane_digits(__m256i bytes) {
    const __m256i order = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                           1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i in = _mm256_shuffle_epi8(bytes, order);
    const __m256i first_third =
        _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
    const __m256i second_fourth =
        _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
    const __m256i sextets = _mm256_or_si256(first_third, second_fourth);
    // 0-25 give 13, 26-51 give 0, 52-61 give 1-10, 62 gives 11 and 63 gives 12.
    __m256i range = _mm256_subs_epu8(sextets, _mm256_set1_epi8(51));
    range = _mm256_or_si256(
        range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), sextets), _mm256_set1_epi8(13)));
    const __m256i offsets = _mm256_setr_epi8(
        'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '+' - 62, '/' - 63, 'A', 0, 0,  //
        'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '+' - 62, '/' - 63, 'A', 0, 0);
    return _mm256_add_epi8(sextets, _mm256_shuffle_epi8(offsets, range));
}

// Sixteen bytes from each address, one in each lane.
__attribute__((target("avx2"))) __m256i two_loads(const unsigned char* low, const unsigned char* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// A line in three steps: bytes 0-23 and 24-47 twelve to a lane, then the last twelve
// (45-56) from the sixteen that end with the line, so that no load reaches past it. The
// last step writes digits 60-63 again, the same.
__attribute__((target("avx2"))) char* avx2_lines(const unsigned char* in, qsizetype lines, char* o) {
    for (qsizetype l = 0; l < lines; ++l, in += kLineBytes, o += kLineChars) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), lane_digits(two_loads(in, in + 12)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), lane_digits(two_loads(in + 24, in + 36)));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + kLineBytes - 16));
        const __m256i end = lane_digits(_mm256_zextsi128_si256(_mm_srli_si128(tail, 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 60), _mm256_castsi256_si128(end));
        o[76] = '\r';
        o[77] = '\n';
    }
    return o;
}

WholeLines fastest_lines() { return __builtin_cpu_supports("avx2") ? avx2_lines : portable_lines; }

#else

WholeLines fastest_lines() { return portable_lines; }

#endif

// The last line of fewer than 57 bytes, padded.
char* last_line(const unsigned char* in, qsizetype n, char* o) {
    if (n <= 0) return o;
    for (qsizetype i = 0; i < n; i += 3) {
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

char* write_lines(const char* data, qsizetype n, char* o, WholeLines whole_lines) {
    if (n <= 0) return o;
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    const qsizetype lines = n / kLineBytes;
    o = whole_lines(in, lines, o);
    return last_line(in + lines * kLineBytes, n - lines * kLineBytes, o);
}

}  // namespace

qsizetype base64_lines_size(qsizetype bytes) {
    const qsizetype encoded = (bytes + 2) / 3 * 4;
    return encoded + (encoded + 75) / 76 * 2;
}

char* write_base64_lines(const char* data, qsizetype n, char* o) {
    static const WholeLines whole_lines = fastest_lines();
    return write_lines(data, n, o, whole_lines);
}

char* write_base64_lines_portable(const char* data, qsizetype n, char* o) {
    return write_lines(data, n, o, portable_lines);
}

void append_base64_lines(QByteArray& out, const QByteArray& data) {
    if (data.isEmpty()) return;
    const qsizetype start = out.size();
    out.resize(start + base64_lines_size(data.size()));
    write_base64_lines(data.constData(), data.size(), out.data() + start);
}

QByteArray base64_lines(const QByteArray& data) {
    QByteArray out;
    append_base64_lines(out, data);
    return out;
}

}  // namespace zeter
