/*
 * Finds a document code in recognised text, with small helpers for a character count and a
 * temporary folder. find_prefixed_code turns the text into bytes and walks them from left to
 * right; at each possible prefix it reads a number, tests the run it came from, pads it and asks
 * the core/identity checks. A candidate that fails at one step only moves the search on to the
 * next position.
 */
#include "scanning/ocr/document_codes.h"

#include "core/files/private_temp.h"
#include "core/identity/document_code.h"

#include <limits>
#include <vector>

namespace zeter::scanning {

namespace {

constexpr int kXLength = 7;
constexpr int kSpread = 4;  // positions a code's digits may spread over beyond its length

// The text as a row of bytes: the low 8 bits of each UTF-16 unit.
std::vector<unsigned char> byte_row(const QString& text) {
    // One byte per UTF-16 unit keeps indexes equal to those of the text. Characters up to U+00FF
    // keep their value, so "×" can be matched as 0xD7.
    std::vector<unsigned char> row;
    row.reserve(std::size_t(text.size()));
    for (QChar c : text) row.push_back(static_cast<unsigned char>(c.unicode() & 0xFF));
    return row;
}

unsigned char upper(unsigned char b) { return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 32) : b; }

// The text as a 64-bit integer; 0 when it is not one.
qint64 to_int64(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    int i = 0;
    if (t[0] == u'+') i = 1;
    if (i >= t.size()) return 0;
    qint64 n = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c < u'0' || c > u'9') return 0;
        // Tested before the multiplication, so n cannot overflow; a number that is too large gives
        // 0.
        if (n > (std::numeric_limits<qint64>::max() - (c.unicode() - u'0')) / 10) return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// Collects up to length non-blank bytes and tries readings from strict to lenient until one is
// nonzero: "12O4567" fails as it stands, then gives 1204567 after the digit repair. The row must
// not be empty, or row.size() - 1 wraps round.
qint64 read_number_after_prefix(const std::vector<unsigned char>& row, std::size_t p, int length) {
    QString collected;
    const std::size_t last = row.size() - 1;
    std::size_t looked = 0;
    for (std::size_t i = p + 1; i <= last && collected.size() < length && looked < std::size_t(length + kSpread);
         ++i, ++looked) {
        if (row[i] != ' ') collected += QChar(row[i]);
    }
    qint64 n = to_int64(collected);
    if (n != 0) return n;
    QString repaired = fix_ocr_digits(collected);
    n = to_int64(repaired);
    if (n != 0) return n;
    repaired.replace(u'g', u'8').replace(u'a', u'8');
    n = to_int64(repaired);
    if (n != 0) return n;
    const std::size_t extra = p + std::size_t(length) + 1;
    if (extra <= last) n = to_int64(repaired.trimmed() + QChar(row[extra]));
    return n;
}

// Walks the same window as read_number_after_prefix. to_int64 trims its text, so without this test
// a line break between the prefix and the digits would go unnoticed.
bool number_run_is_clean(const std::vector<unsigned char>& row, std::size_t p, int length) {
    int seen = 0;
    for (std::size_t i = p + 1, looked = 0; i < row.size() && looked < std::size_t(length + kSpread) && seen < length;
         ++i, ++looked) {
        const unsigned char b = row[i];
        if (b == '\n' || b == '\r' || b == '-') return false;
        if (b != ' ') ++seen;
    }
    return true;
}

QString padded(qint64 n, int width) { return QString::number(n).rightJustified(width, u'0'); }

}  // namespace

QString fix_ocr_digits(const QString& text) {
    // Every replacement is digits only, so no later pair alters an earlier result: "l2S4" becomes
    // "1254".
    static const std::pair<const char16_t*, const char16_t*> kRepairs[] = {
        {u"o", u"0"}, {u"O", u"0"}, {u"s", u"5"}, {u"S", u"5"}, {u"Q", u"0"}, {u"q", u"0"},
        {u"c", u"0"}, {u"C", u"0"}, {u"I", u"1"}, {u"i", u"1"}, {u"l", u"1"}, {u"g", u"9"},
        {u"e", u"6"}, {u"\u00B0", u"0"}, {u"\u201C", u"11"},
    };
    QString result = text;
    for (const auto& [from, to] : kRepairs)
        result.replace(QString::fromUtf16(from), QString::fromUtf16(to), Qt::CaseSensitive);
    return result;
}

void find_prefixed_code(const QString& text, int d_length, QString& code) {
    // Clearing first leaves code empty on each path without a match; text must therefore not be
    // the same object as code.
    code.clear();
    if (text.trimmed().isEmpty()) return;
    const std::vector<unsigned char> row = byte_row(text);
    for (std::size_t p = 0; p < row.size(); ++p) {
        const unsigned char b = upper(row[p]);
        const std::size_t following = row.size() - 1 - p;
        if ((b == 'X' || b == 0xD7) && following >= std::size_t(kXLength)) {
            const qint64 n = read_number_after_prefix(row, p, kXLength);
            if (n != 0 && number_run_is_clean(row, p, kXLength)) {
                const QString candidate = "X" + padded(n, kXLength);
                if (is_valid_document_code(candidate)) {
                    code = candidate;
                    return;
                }
            }
        }
        // d_length is tested before the unsigned cast, so zero or a negative value simply turns
        // the "D" search off.
        if (d_length >= 1 && b == 'D' && following >= std::size_t(d_length)) {
            const qint64 n = read_number_after_prefix(row, p, d_length);
            if (n != 0 && number_run_is_clean(row, p, d_length)) {
                const QString candidate = "D" + padded(n, d_length);
                if (is_valid_d_code(candidate)) {
                    code = candidate;
                    return;
                }
            }
        }
    }
}

QString find_prefixed_code(const QString& text, int d_length) {
    QString code;
    find_prefixed_code(text, d_length, code);
    return code;
}

int count_text_characters(const QString& text) {
    if (text.trimmed().isEmpty()) return 0;
    int n = 0;
    // Blanks count once the text holds anything else: "a b" with a line break gives 3.
    for (QChar c : text)
        if (c != u'\r' && c != u'\n') ++n;
    return n;
}

void windows_temp_folder(QString& folder) {
    folder = private_temp_folder();
    // An empty folder stays empty; adding the slash would turn it into the root folder.
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
}

QString windows_temp_folder() {
    QString folder;
    windows_temp_folder(folder);
    return folder;
}

}  // namespace zeter::scanning
