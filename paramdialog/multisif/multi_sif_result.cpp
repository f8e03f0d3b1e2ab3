/*
 * Turns a code selection into parsed items, bounds, a membership test or an SQL condition,
 * depending on Tip. NastaviKatereSifre fills KatereSifre, which the bounds and the membership test
 * read, calling the parser themselves when needed. The SQL condition does not use those items: it
 * reads Sifra1, Sifra2 and Vec directly and checks them by its own rules. The static helpers read
 * single codes and find the part of a text to name in an error.
 */
#include "paramdialog/multisif/multi_sif_result.h"

#include "core/sql/conditions.h"
#include "core/sql/ranges.h"
#include "core/text/number_text.h"
#include "core/text/sql_literals.h"
#include "core/ui/messages.h"

#include <cstdint>
#include <optional>

namespace zeter {

namespace {

constexpr qint64 kCodeLimit = 2100000000;

QString unread_text(const QString& s, int at) { return s.mid(at); }

void syntax_error(bool show, const QString& rest) {
    if (show) show_error("Nastavi-katere-šifre: napačna nastavitev (" + rest + ")!");
}

void separator_error(bool show, const QString& rest) {
    if (show)
        show_error(QStringLiteral("Nastavi-katere-šifre: pričakovan znak \",;+-\" (") + rest + ")!");
}

// A code of digits from 1 to below 2,100,000,000 at `at`; none for anything else.
std::optional<int> read_code(const QString& s, int& at) {
    // On return `at` stands behind the digits read, even when the number is out of range, so error
    // texts begin with what follows them.
    const int start = at;
    qint64 value = 0;
    // isDigit also accepts digits of other scripts; the limit of 128 keeps to ASCII, where
    // subtracting '0' gives the digit's value.
    while (at < s.size() && s[at].isDigit() && s[at].unicode() < 128) {
        value = value * 10 + (s[at].unicode() - '0');
        // Holding the value at the limit keeps the next step at 21,000,000,009 or less, well
        // within 64 bits, however many digits follow.
        if (value >= kCodeLimit) value = kCodeLimit;  // stays too large, no overflow
        ++at;
    }
    if (at == start || value < 1 || value >= kCodeLimit) return std::nullopt;
    return static_cast<int>(value);
}

// Text that is no whole number, or one outside the int range, gives 0, which the users of the
// result take as no code.
int to_int(const QVariant& v) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok && n >= INT32_MIN && n <= INT32_MAX ? static_cast<int>(n) : 0;
}

// An integer code as the condition takes it: none (empty) or a whole number that fits.
bool readable_int(const QVariant& v) {
    const QString t = v.toString().trimmed();
    if (t.isEmpty()) return true;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok && n >= INT32_MIN && n <= INT32_MAX;
}

// One code of a range text as the range parser reads it: digits (character codes also
// with single dots between them); integer codes from 1 to below 2,100,000,000.
bool readable_range_code(const QString& code, bool integer) {
    if (code.isEmpty() || code.startsWith(u'.') || code.endsWith(u'.') || code.contains(QLatin1String("..")))
        return false;
    for (const QChar c : code)
        if (!(is_ascii_digit(c) || (!integer && c == u'.'))) return false;
    if (!integer) return true;
    int at = 0;
    return read_code(code, at).has_value() && at == code.size();
}

// The first part of a range text ("1..5,7,-9") that the range parser would read as
// something else or not at all: an open range ("1..", "..5"), a value that is no code, a
// range or a third value excluded. Empty when every part reads as written.
QString unreadable_range_part(const QString& text, bool integer) {
    // Counted over the whole text, not per piece: in "1..9-2,-3,-4" the "-4" is the third
    // exclusion and is returned.
    int exclusions = 0;
    for (const QString& piece : text.split(u',')) {
        // "1..100-50-60": the part before the first '-' and the values excluded after it.
        const QStringList parts = piece.split(u'-');
        for (int k = 0; k < parts.size(); ++k) {
            const QString& part = parts[k];
            if (k == 0 && part.isEmpty() && parts.size() > 1) continue;  // "-7"
            if (part.isEmpty()) {
                if (parts.size() == 1) continue;  // ",," reads as nothing
                // An empty value after a '-', as in "5--7", has nothing of its own to name, so the
                // whole piece is reported.
                return piece;
            }
            if (k > 0) {
                if (++exclusions > 2 || !readable_range_code(part, integer)) return "-" + part;
                continue;
            }
            const qsizetype dots = part.indexOf(QLatin1String(".."));
            if (dots < 0) {
                if (!readable_range_code(part, integer)) return part;
                continue;
            }
            // An open end leaves an empty side, which is no code, so "1.." and "..5" are both
            // refused here.
            if (!readable_range_code(part.left(dots), integer) || !readable_range_code(part.mid(dots + 2), integer))
                return part;
        }
    }
    return {};
}

}  // namespace

// The later tests override the given type: 5 and 9 passed as mstEden become a range, and a list
// text wins over both. Nothing turns a range back into one code, so mstOdDo with an empty second
// code stays a range.
void TvMultiSifResult::NastaviVrednosti(TvMultiSifTip ATip, const QVariant& ASifra1, const QVariant& ASifra2,
                                        const QString& AVec) {
    Sifra1 = ASifra1;
    Sifra2 = ASifra2;
    Vec = AVec;
    Tip = ATip;
    const QString second = Sifra2.toString();
    if (second != QLatin1String("0") && !second.isEmpty() && second != Sifra1.toString()) Tip = mstOdDo;
    if (!Vec.isEmpty()) Tip = mstVec;
}

bool TvMultiSifResult::NastaviKatereSifre(bool JaviNapako) {
    // Element 0 is a placeholder; readers start at index 1 and take a size below 2 to mean that no
    // codes are set.
    KatereSifre.assign(1, TKatereSifreItem{});
    // Set before parsing, so a text with a syntax error is not parsed again at each membership
    // test.
    KatereSifreNastavljene = true;
    if (Tip == mstEden) {
        KatereSifre.push_back({to_int(Sifra1), to_int(Sifra1), Sifra12, Sifra12, true});
        return true;
    }
    if (Tip == mstOdDo) {
        KatereSifre.push_back({to_int(Sifra1), to_int(Sifra2), Sifra12, Sifra22, true});
        return true;
    }
    QString s = Vec.trimmed();
    while (!s.isEmpty() && (s.endsWith(u'+') || s.endsWith(u',') || s.endsWith(u'-'))) s.chop(1);
    s = s.trimmed();
    // An empty list or "0" restricts nothing: it counts as a success and leaves the placeholder
    // alone.
    if (s.isEmpty() || s == QLatin1String("0")) return true;
    // The added ';' gives the loop a character to stop on after the last code.
    s = (s + ";").toUpper();
    s.remove(u' ');

    int at = 0;
    while (true) {
        bool include = true;
        while (at < s.size() && (s[at] == u'+' || s[at] == u',' || s[at] == u'-')) {
            // In a run of separators the last one decides: ",-7" excludes 7 and "-,7" includes it.
            include = s[at] != u'-';
            ++at;
        }
        TKatereSifreItem item;
        item.upostevaj = include;
        const std::optional<int> first = read_code(s, at);
        if (!first) {
            syntax_error(JaviNapako, unread_text(s, at));
            return false;
        }
        item.sif1 = *first;
        if (at < s.size() && s[at] == u'/') {
            ++at;
            const std::optional<int> part = read_code(s, at);
            if (!part) {
                syntax_error(JaviNapako, unread_text(s, at));
                return false;
            }
            item.sif12 = *part;
        }
        // One code is stored as a range from itself to itself, so later tests need no special
        // case.
        item.sif2 = item.sif1;
        item.sif22 = item.sif12;
        bool range = false;
        if (s.mid(at, 2) == QLatin1String("..")) {
            at += 2;
            range = true;
            const std::optional<int> last = read_code(s, at);
            if (!last) {
                syntax_error(JaviNapako, unread_text(s, at));
                return false;
            }
            item.sif2 = *last;
            // The upper end does not inherit the second key part of the lower one: "5/2..9" gives
            // sif12 = 2 and sif22 = 0.
            item.sif22 = 0;
            if (at < s.size() && s[at] == u'/') {
                ++at;
                const std::optional<int> part = read_code(s, at);
                if (!part) {
                    syntax_error(JaviNapako, unread_text(s, at));
                    return false;
                }
                item.sif22 = *part;
            }
        }
        // A single code that follows directly on the previous item of the same kind extends it:
        // "1,2,3" becomes one item 1..3, and "1..5,6" becomes 1..6. A written range always starts
        // its own item. The size test protects the placeholder, an excluded item ending at 0,
        // which "-1" would otherwise extend to 1.
        TKatereSifreItem& previous = KatereSifre.back();
        if (!range && KatereSifre.size() > 1 && previous.upostevaj == include &&
            static_cast<qint64>(previous.sif2) + 1 == item.sif1) {
            previous.sif2 = item.sif1;
            previous.sif22 = item.sif12;
        } else {
            KatereSifre.push_back(item);
        }
        if (at >= s.size()) return true;
        const QChar next = s[at];
        // Reached at the added ';', or at an earlier one or a ')', where the list ends as well.
        if (next == u';' || next == u')') return true;
        if (next != u'+' && next != u',' && next != u'-') {
            separator_error(JaviNapako, unread_text(s, at));
            return false;
        }
    }
}

// For one code or a range the bounds are the codes as given. A list is examined only with
// OkMinMaxVec and otherwise gives 0 and 0; it is parsed first if it has no items yet. Exclusions
// do not narrow the bounds: "5..9,2,-9" gives 2 and 9.
void TvMultiSifResult::KatereMinMaxSifra(int& Min, int& Max, bool OkMinMaxVec) {
    Min = 0;
    Max = 0;
    if (Tip == mstEden) {
        Min = Max = to_int(Sifra1);
        return;
    }
    if (Tip == mstOdDo) {
        Min = to_int(Sifra1);
        Max = to_int(Sifra2);
        return;
    }
    if (!OkMinMaxVec) return;
    if (KatereSifre.size() < 2 && !Vec.isEmpty()) NastaviKatereSifre(false);
    if (KatereSifre.size() < 2) return;
    bool any = false;
    for (std::size_t i = 1; i < KatereSifre.size(); ++i) {
        const TKatereSifreItem& it = KatereSifre[i];
        if (it.sif1 < 1) break;
        if (!it.upostevaj) continue;
        // The first included item sets both bounds, because the starting 0 would otherwise stay
        // the minimum.
        if (!any || it.sif1 < Min) Min = it.sif1;
        if (!any || it.sif2 > Max) Max = it.sif2;
        any = true;
    }
    // For a list the bounds are also left in Sifra1 and Sifra2, while Tip stays mstVec, so Vec
    // remains what the condition is built from.
    Sifra1 = Min;
    Sifra2 = Max;
}

int TvMultiSifResult::MinIntSifra() {
    int min = 0, max = 0;
    KatereMinMaxSifra(min, max, true);
    return min;
}

int TvMultiSifResult::MaxIntSifra() {
    int min = 0, max = 0;
    KatereMinMaxSifra(min, max, true);
    return max;
}

// Default answers for a selection without codes and is returned as it is, even with
// NegativniPogoj.
bool TvMultiSifResult::OkKatereSifre(int ASifra, bool Default, bool NegativniPogoj) {
    if (!KatereSifreNastavljene) NastaviKatereSifre(false);
    if (Tip == mstVec) {
        if (KatereSifre.size() < 2 || KatereSifre[1].sif1 < 1) return Default;
        // Codes that no item mentions get the opposite of the first item: "-7" starts from
        // everything admitted, "1..5" from nothing.
        bool answer = !KatereSifre[1].upostevaj;
        // The last matching item wins, so order matters: "1..20,-7" refuses 7, while "-7,1..20"
        // admits it.
        for (std::size_t i = 1; i < KatereSifre.size(); ++i)
            if (ASifra >= KatereSifre[i].sif1 && ASifra <= KatereSifre[i].sif2) answer = KatereSifre[i].upostevaj;
        return NegativniPogoj ? !answer : answer;
    }
    const int min = MinIntSifra();
    if (min > 0) {
        const bool inside = ASifra >= min && ASifra <= MaxIntSifra();
        return NegativniPogoj ? !inside : inside;
    }
    return Default;
}

bool TvMultiSifResult::dodaj_pogoj(QString& Result, const QString& Polje, const QString& Alias,
                                   bool NegativniPogoj, bool Filter, bool TudiNic) {
    // Negating a range swaps both comparisons and the joining word: 10 to 20 becomes "< 10 OR >
    // 20".
    const QString eq = NegativniPogoj ? "<>" : "=";
    const QString ge = NegativniPogoj ? "<" : ">=";
    const QString le = NegativniPogoj ? ">" : "<=";
    const QString in = NegativniPogoj ? "NOT IN" : "IN";
    const QString join = NegativniPogoj ? "OR" : "AND";
    QString alias = Alias.trimmed();
    // "a" becomes "a."; an alias that already contains a dot is used unchanged.
    if (!alias.isEmpty() && !alias.contains(u'.')) alias += ".";
    const QString column = alias + Polje;
    const QChar type = FSifraJeString ? u'C' : u'I';

    TvMultiSifTip tip = Tip;
    // A range with equal ends is written as a single comparison; only the local copy changes, not
    // Tip.
    if (tip == mstOdDo && Sifra1.toString() == Sifra2.toString()) tip = mstEden;

    // An integer code reaches the text only as a whole number.
    auto value_of = [&](const QVariant& v) -> QVariant {
        if (type == u'C') return v.toString();
        return to_int(v);
    };

    // A code that is no whole number would drop its comparison and widen the selection.
    if (type == u'I' && (tip == mstEden || tip == mstOdDo)) {
        for (const QVariant* v : {&Sifra1, &Sifra2}) {
            // The second code takes no part in a single comparison, so its text must not cause an
            // error.
            if (v == &Sifra2 && tip == mstEden) break;
            if (!readable_int(*v)) {
                syntax_error(true, v->toString().trimmed());
                return false;
            }
        }
    }
    if (tip == mstEden) {
        // The qualifier is needed because inside this method the plain name finds the member
        // function, which hides the free one.
        zeter::dodaj_pogoj(type, column + " " + eq + " #", value_of(Sifra1), Result, Filter, TudiNic);
        return true;
    }
    if (tip == mstOdDo) {
        add_condition_pair(type, column + " " + ge + " #", column + " " + le + " #", join, value_of(Sifra1),
                           value_of(Sifra2), Result, Filter, TudiNic);
        return true;
    }
    QString vec = Vec.trimmed();
    if (vec.isEmpty()) return true;
    QString condition;
    // Plain lists become IN (...). With FObveznoNastevaj this form is also used for texts with
    // ".." or '-': an integer "1..5" is then refused as not all digits, and a character one is
    // taken as a single literal code.
    if ((!vec.contains(QLatin1String("..")) && !vec.contains(u'-')) || FObveznoNastevaj) {
        QStringList values;
        for (const QString& part : vec.toUpper().split(u',')) {
            const QString v = part.trimmed();
            // Compared after upper-casing, so "a,A" puts one value in the list.
            if (v.isEmpty() || values.contains(v)) continue;
            if (type == u'I' && !is_all_digits(v)) {
                syntax_error(true, vec);
                return false;
            }
            values << v;
        }
        if (values.isEmpty()) return true;
        // Integer values have passed the digits test and go in as they are; character codes need
        // quoting as SQL text.
        if (type == u'C')
            for (QString& v : values) v = sql_quote(v);
        condition = column + " " + in + " (" + values.join(u',') + ") ";
    } else {
        // As the several-codes syntax reads it: no blanks, no trailing separators. A part
        // the range parser would read otherwise is refused, naming it: an empty or wrong
        // condition would select other codes than the ones written.
        vec.remove(u' ');
        while (!vec.isEmpty() && (vec.endsWith(u',') || vec.endsWith(u'-'))) vec.chop(1);
        if (vec.isEmpty()) return true;
        if (const QString bad = unreadable_range_part(vec, type == u'I'); !bad.isEmpty()) {
            syntax_error(true, bad);
            return false;
        }
        TvObmocje ranges;
        if (!parse_ranges(vec, ranges)) {
            syntax_error(true, vec);
            return false;
        }
        QString built;
        add_range_condition(column, ranges, built, {}, NegativniPogoj, type == u'C', true);
        condition = built;
    }
    if (condition.trimmed().isEmpty()) return true;
    // The first condition brings its own WHERE unless a bare filter is wanted; later ones are
    // joined with AND in both forms.
    if (!Result.isEmpty())
        Result += " AND " + condition;
    else
        Result = Filter ? condition : " WHERE " + condition;
    return true;
}

}  // namespace zeter
