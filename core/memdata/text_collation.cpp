#include "core/memdata/text_collation.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <type_traits>
#include <optional>

namespace zeter::memdata {

namespace {

QCollator make_collator(bool case_insensitive) {
    QCollator c(QLocale(QLocale::Slovenian, QLocale::Slovenia));
    c.setCaseSensitivity(case_insensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    c.setNumericMode(false);
    c.setIgnorePunctuation(false);
    return c;
}

// Primary weights of the characters the collator ranks as the alphabet does: space before
// digits before letters, a letter's two cases alike; 0 for any other character.
constexpr std::array<unsigned char, 128> kPlainWeights = [] {
    std::array<unsigned char, 128> w{};
    w[' '] = 1;
    for (int c = '0'; c <= '9'; ++c) w[static_cast<std::size_t>(c)] = static_cast<unsigned char>(2 + c - '0');
    for (int c = 'a'; c <= 'z'; ++c) {
        w[static_cast<std::size_t>(c)] = static_cast<unsigned char>(20 + c - 'a');
        w[static_cast<std::size_t>(c - 'a' + 'A')] = static_cast<unsigned char>(20 + c - 'a');
    }
    return w;
}();

template <typename Char>
int plain_weight(Char c) {
    const auto u = static_cast<std::make_unsigned_t<Char>>(c);
    return u < 128 ? kPlainWeights[u] : 0;
}

// The collator's answer for texts of spaces, ASCII digits and letters only, without it:
// letters and digits first, then (when case counts) the first letter whose case differs,
// lower before upper. nullopt for any other text.
template <typename Char>
std::optional<int> compare_plain(const Char* a, qsizetype na, const Char* b, qsizetype nb, bool case_insensitive) {
    const qsizetype n = std::min(na, nb);
    int primary = 0;
    qsizetype i = 0;
    // A common start: the same characters weigh the same, only their being plain counts.
    for (; i < n && a[i] == b[i]; ++i)
        if (plain_weight(a[i]) == 0) return std::nullopt;
    for (; i < n; ++i) {
        const int wa = plain_weight(a[i]), wb = plain_weight(b[i]);
        if (wa == 0 || wb == 0) return std::nullopt;
        if (wa != wb) {
            primary = wa < wb ? -1 : 1;
            break;
        }
    }
    // The rest must be plain too, or the collator decides.
    for (qsizetype k = i; k < na; ++k)
        if (plain_weight(a[k]) == 0) return std::nullopt;
    for (qsizetype k = i; k < nb; ++k)
        if (plain_weight(b[k]) == 0) return std::nullopt;
    if (primary != 0) return primary;
    if (na != nb) return na < nb ? -1 : 1;
    if (case_insensitive) return 0;
    for (qsizetype k = 0; k < n; ++k)
        if (a[k] != b[k]) return a[k] > b[k] ? -1 : 1;  // 'a' > 'A' in code, lower first in order
    return 0;
}

int collate(QStringView a, QStringView b, bool case_insensitive) {
    // One collator per thread: QCollator is not safe to share between threads.
    thread_local const QCollator sensitive = make_collator(false);
    thread_local const QCollator insensitive = make_collator(true);
    const int r = (case_insensitive ? insensitive : sensitive).compare(a, b);
    if (r != 0 || case_insensitive) return r < 0 ? -1 : (r > 0 ? 1 : 0);
    const int raw = a.compare(b);
    return raw < 0 ? -1 : (raw > 0 ? 1 : 0);
}

// UTF-8 into UTF-16 without allocating for short texts; ASCII is widened directly.
class Utf16Text {
public:
    Utf16Text(const char* p, qsizetype n) {
        bool ascii = true;
        for (qsizetype i = 0; i < n && ascii; ++i) ascii = static_cast<unsigned char>(p[i]) < 0x80;
        if (!ascii) {
            text_ = QString::fromUtf8(p, n);
            view_ = text_;
            return;
        }
        char16_t* out = n <= kInline ? inline_ : reinterpret_cast<char16_t*>((text_.resize(n), text_.data()));
        for (qsizetype i = 0; i < n; ++i) out[i] = static_cast<char16_t>(p[i]);
        view_ = QStringView(out, n);
    }
    Utf16Text(const Utf16Text&) = delete;
    Utf16Text& operator=(const Utf16Text&) = delete;
    QStringView view() const { return view_; }

private:
    static constexpr qsizetype kInline = 128;
    char16_t inline_[kInline];  // left uninitialised: only the first n are read
    QString text_;
    QStringView view_;
};

}  // namespace

int compare_text(const QString& a, const QString& b, bool case_insensitive) {
    return compare_text(QStringView(a), QStringView(b), case_insensitive);
}

int compare_text(QStringView a, QStringView b, bool case_insensitive) {
    if (const auto r = compare_plain(a.utf16(), a.size(), b.utf16(), b.size(), case_insensitive)) return *r;
    return collate(a, b, case_insensitive);
}

int compare_text_utf8(const char* a, qsizetype na, const char* b, qsizetype nb, bool case_insensitive) {
    if (const auto r = compare_plain(a, na, b, nb, case_insensitive)) return *r;
    const Utf16Text ta(a, na), tb(b, nb);
    return collate(ta.view(), tb.view(), case_insensitive);
}

int collator_compare_text(QStringView a, QStringView b, bool case_insensitive) {
    return collate(a, b, case_insensitive);
}

}  // namespace zeter::memdata
