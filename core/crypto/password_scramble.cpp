#include "core/crypto/password_scramble.h"

#include "core/crypto/digests.h"
#include "core/text/win1250.h"

#include <QHash>
#include <QLocale>
#include <QRandomGenerator>

#include <array>

namespace zeter {

namespace {

// Key numbers agree between every writer and reader of the scrambled passwords.
constexpr int default_key_number = 10;

struct KeyDigits {
    std::array<int, 4> d{};
};

KeyDigits key_digits(int key_number) {
    // Editions and variants of a program share its base key number: the table maps
    // program codes to base numbers directly, so nothing is left to fold here.
    const int k = key_number & 0xFF;
    return {{k % 4, (k / 4) % 4, (k / 16) % 4, (k / 64) % 4}};
}

}  // namespace

int default_program_number() { return default_key_number; }

int program_number(const QString& program_code) {
    static const QHash<QString, int> table{
        {QStringLiteral("WYRN"), 11}, {QStringLiteral("HZU"), 12},  {QStringLiteral("QUNTO"), 13},
        {QStringLiteral("TQ"), 14},   {QStringLiteral("QO"), 15},   {QStringLiteral("NIR"), 16},
        {QStringLiteral("VEPI"), 17}, {QStringLiteral("JQ"), 18},   {QStringLiteral("CUQY"), 19},
        {QStringLiteral("YKA"), 20},  {QStringLiteral("BEF"), 21},  {QStringLiteral("WUD"), 22},
        {QStringLiteral("NEZ"), 23},  {QStringLiteral("GOSV"), 24}, {QStringLiteral("ZNIR"), 25},
        {QStringLiteral("LIZ"), 26},  {QStringLiteral("SKEN"), 27}, {QStringLiteral("WEB"), 28},
    };
    return table.value(program_code.toUpper(), default_key_number);
}

QString scramble_with_program_key(const QString& password, int key_number, int length) {
    const KeyDigits key = key_digits(key_number);
    const int n = std::max(length, 20);
    const QByteArray bytes = to_win1250(password.left(n).leftJustified(n, u' '));
    QString out;
    out.reserve(n * 4);
    auto* random = QRandomGenerator::global();
    for (char ch : bytes) {
        const int d = static_cast<unsigned char>(ch) - 1;
        // For a zero byte the digits are -1, 0, 0, 0, as the integer division gives.
        const std::array<int, 4> digits{d % 4, (d / 4) % 4, (d / 16) % 4, (d / 64) % 4};
        for (int j = 0; j < 4; ++j)
            out.append(QChar(65 + key.d[static_cast<std::size_t>(j)] + digits[static_cast<std::size_t>(j)] +
                             4 * static_cast<int>(random->bounded(10))));
    }
    return out;
}

QString unscramble_with_program_key(const QString& scrambled, int key_number, int length) {
    const KeyDigits key = key_digits(key_number);
    const int count = std::max(std::min<int>(length, static_cast<int>(scrambled.size() / 4)), 20);
    const QString letters = scrambled.left(4 * count).leftJustified(4 * count, u' ');
    QByteArray bytes;
    bytes.reserve(count);
    for (int i = 0; i < count; ++i) {
        int code = 1;
        int weight = 1;
        for (int j = 0; j < 4; ++j, weight *= 4) {
            int v = letters.at(4 * i + j).unicode() - 65 - key.d[static_cast<std::size_t>(j)];
            while (v > 3) v -= 4;
            code += v * weight;
        }
        bytes.append(static_cast<char>(code & 0xFF));
    }
    // Trimmed as the suite trims: every control character and blank at either end.
    qsizetype b = 0, e = bytes.size();
    while (b < e && static_cast<unsigned char>(bytes[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(bytes[e - 1]) <= 32) --e;
    return from_win1250(bytes.mid(b, e - b));
}

QString password_hash(const QString& password) {
    return QString::fromLatin1(sha256_digest(QLocale().toUpper(password).toUtf8()).toHex());
}

}  // namespace zeter
