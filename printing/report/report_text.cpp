/*
 * Turns layout choices of a report into in-line printer codes and short strings: size codes from a
 * line width or font, canonical frame letters, parts of a value cut out by a column format, and
 * the company name and program tag of page headers. The functions keep no state of their own,
 * apart from a code table built on first use. The company name is the exception in its effects, as
 * it reads the program parameters and may write one back.
 */
#include "printing/report/report_text.h"

#include "core/settings/program_parameters.h"
#include "core/state/company_state.h"
#include "core/text/date_text.h"

#include <QStringList>
#include <QVariant>

#include <cmath>
#include <exception>

namespace zeter {

const std::array<QString, 23>& report_codes() {
    static const std::array<QString, 23> codes = {
        vp::kFormFeed, vp::kAt,          vp::kBoldOn,          vp::kBoldOff,         vp::kCpi10,         vp::kCpi12,
        vp::kCpi17,    vp::kCpi20,       vp::kCpi10Bold,       vp::kCpi12Bold,       vp::kCpi5,          vp::kCpi6,
        vp::kCpi8,     vp::kDoubleWidthOn, vp::kDoubleWidthOff, vp::kDoubleHeightOn, vp::kDoubleHeightOff, vp::kPicture,
        vp::kPage4,    vp::kPage6,       vp::kPage12,          vp::kLines6,          vp::kLines8};
    return codes;
}

int round_even(double x) {
    if (!std::isfinite(x)) return 0;
    // Relies on the default rounding mode, where 2.5 gives 2 and 3.5 gives 4. The rounded value
    // must fit an int.
    return static_cast<int>(std::nearbyint(x));
}

// The limits are inclusive and each is the last width its code still takes. A line of 100
// characters gets kCpi10 in landscape but kCpi17 in portrait.
QString code_for_line_width(bool landscape, int w) {
    if (landscape) {
        if (w <= 131) return vp::kCpi10;
        if (w <= 157) return vp::kCpi12;
        if (w <= 223) return vp::kCpi17;
        return vp::kCpi20;
    }
    if (w <= 78) return vp::kCpi10;
    if (w <= 93) return vp::kCpi12;
    if (w <= 132) return vp::kCpi17;
    return vp::kCpi20;
}

QString code_for_font(double cpi, int style) {
    // Only the units digit counts, so 21 and -1 are bold while 20 is not.
    const bool bold = std::abs(style) % 10 >= 1;
    switch (round_even(cpi)) {
    case 5: return bold ? vp::kCpi5 + vp::kBoldOn : vp::kCpi5;
    case 6: return bold ? vp::kCpi6 + vp::kBoldOn : vp::kCpi6;
    case 8: return bold ? vp::kCpi8 + vp::kBoldOn : vp::kCpi8;
    // Sizes 10 and 12 have a single code for size and bold together; the other sizes append the
    // separate bold code.
    case 10: return bold ? vp::kCpi10Bold : vp::kCpi10;
    case 12: return bold ? vp::kCpi12Bold : vp::kCpi12;
    case 17: return bold ? vp::kCpi17 + vp::kBoldOn : vp::kCpi17;
    case 20: return bold ? vp::kCpi20 + vp::kBoldOn : vp::kCpi20;
    default: return {};
    }
}

QString normalize_frame(bool graphic, const QString& first_in, const QString& second_in) {
    const QString first = first_in.toUpper();
    const QString second = second_in.toUpper();
    bool l = false, d = false, z = false, s = false;
    // The N forms mean all sides but the named one and must be matched whole: the letter search
    // below would read "NL" as L alone.
    if (first == QLatin1String("NL")) d = z = s = true;
    else if (first == QLatin1String("ND")) l = z = s = true;
    else if (first == QLatin1String("NZ")) l = d = s = true;
    else if (first == QLatin1String("NS")) l = d = z = true;
    else if (first == QLatin1String("ALL")) l = d = z = s = true;
    else {
        l = first.contains(u'L');
        d = first.contains(u'D');
        z = first.contains(u'Z');
        s = first.contains(u'S');
    }
    // Only Z and S are taken from the second letters; an L or D there has no effect.
    if (first.isEmpty() && !second.isEmpty()) {
        z = second.contains(u'Z');
        s = second.contains(u'S');
    }
    QString out;
    if (l) out += u'L';
    if (d) out += u'D';
    if (graphic) {
        if (z) out += u'Z';
        if (s) out += u'S';
    }
    return out == QLatin1String("LDZS") ? QStringLiteral("ALL") : out;
}

QString take_text_part(int start, int count, const QString& text_in) {
    // The signs carry the direction and are saved before both numbers are reduced to absolute
    // values no larger than the text length.
    const int start_sign = start < 0 ? -1 : (start > 0 ? 1 : 0);
    const int count_sign = count < 0 ? -1 : (count > 0 ? 1 : 0);
    const QString text = text_in.trimmed();
    const int n = static_cast<int>(text.size());
    start = std::min(std::abs(start), n);
    count = std::min(std::abs(count), n);
    // With "ABCDEF", start 3 gives "ABC" for count 0, "CD" for count 2 and "BC" for count -2,
    // which ends at the third character.
    if (start_sign > 0) {
        if (count_sign == 0) return text.left(start);
        if (count_sign > 0) return text.mid(start - 1, count);
        const int from = std::max(1, start - count + 1);
        return text.mid(from - 1, start - from + 1);
    }
    // With "ABCDEF", start -3 gives "DEF" for count 0 and "DE" for count 2. Count -2 gives "BC",
    // ending just before the third character from the end, and is empty when nothing lies before
    // it.
    if (start_sign < 0) {
        if (count_sign == 0) return text.right(start);
        if (count_sign > 0) return text.mid(n - start, count);
        const int end = n - start;
        const int from = std::max(1, end - count + 1);
        return end < 1 ? QString() : text.mid(from - 1, end - from + 1);
    }
    // In "red green blue", count 2 gives "green" and -1 gives "blue". A count beyond the number of
    // words stops at the last word, or at the first when negative; 0 returns the whole trimmed
    // text.
    QStringList words;
    for (const QString& w : text.split(u' ', Qt::SkipEmptyParts)) words << w.trimmed();
    if (words.isEmpty()) words << text;
    count = std::min(count, static_cast<int>(words.size()));
    if (count == 0) return text;
    return count_sign > 0 ? words.at(count - 1) : words.at(words.size() - count);
}

QString apply_substring_format(const QString& format_in, const QString& value) {
    QString f = format_in.toUpper();
    if (f.startsWith(u'!')) f.remove(0, 1);
    if (f.startsWith(u'S')) f.remove(0, 1);
    // Takes at most four characters, the minus included, and moves the position past them.
    // Anything that is no number gives 0, so "!S,2" means start 0 and count 2, the second word.
    auto read_number = [&f](int& pos) {
        QString digits;
        while (pos < f.size() && digits.size() < 4 && (f.at(pos).isDigit() || f.at(pos) == u'-')) digits += f.at(pos++);
        bool ok = false;
        const int v = digits.toInt(&ok);
        return ok ? v : 0;
    };
    int pos = 0;
    const int start = read_number(pos);
    int count = 0;
    if (pos < f.size() && f.at(pos) == u',') {
        ++pos;
        count = read_number(pos);
    }
    return take_text_part(start, count, value);
}

QString report_company_name(const QString& program_code, bool with_year) {
    (void)program_code;  // the store in use is the running program's
    try {
        const TPodatkiPodjetja& company = current_company();
        if (!parameter_store_is_open()) return company.naziv;
        QVariant v{QString()};
        get_program_parameter(QStringLiteral("NAZIV_PODJETJA_ZA_IZPISE"), v);
        QString name = v.toString();
        if (name.isEmpty()) {
            name = company.naziv;
            // A name under 10 characters is replaced by the NAZIV_PODJETJA parameter if that has a
            // value.
            if (name.size() < 10) {
                QVariant n{QString()};
                get_program_parameter(QStringLiteral("NAZIV_PODJETJA"), n);
                name = n.toString();
                if (name.isEmpty()) name = company.naziv;
            }
            // Stored before the suffixes are added; otherwise the menu text and the year would be
            // saved with the name and added again on the next call.
            set_program_parameter(QStringLiteral("NAZIV_PODJETJA_ZA_IZPISE"), name);
        }
        if (!company.NazivDodatniMenu.isEmpty()) name += QStringLiteral(" - ") + company.NazivDodatniMenu;
        if (with_year && company.podatki_leto > 0)
            name += QStringLiteral(" (Leto-") + QString::number(company.podatki_leto) + u')';
        return name;
    } catch (...) {
        return {};
    }
}

QString program_tag(const QString& key_name, const QString& menu_code) {
    return menu_code.isEmpty() ? u'(' + key_name + u')' : u'(' + key_name + u'-' + menu_code + u')';
}

}  // namespace zeter
