/*
 * Moves Slovene letters between their written forms by position: the letter tables share one
 * order, so index k means the same letter in each of them. convert_code_page picks the pair of
 * tables from the number, and map_letters swaps the characters. Where the source form is unknown,
 * to_proper first counts the signs of each form.
 */
#include "core/text/code_pages.h"

#include "core/text/win1250.h"

#include <array>

namespace zeter {

namespace {

constexpr int kLetters = 10;

const QString& proper_letters() {
    static const QString s = QStringLiteral("ćčđšžĆČĐŠŽ");
    return s;
}
const QString& plain_letters() {
    static const QString s = QStringLiteral("ccdszCCDSZ");
    return s;
}
const QString& seven_bit_forms() {
    static const QString s = QStringLiteral("}~|{`]^\\[@");
    return s;
}
// The CP852 code of each letter read as a Windows-1250 character.
const QString& cp852_forms() {
    static const QString s = QStringLiteral("†źĐç§Ź¬Ńć¦");
    return s;
}
// The two UTF-8 bytes of each letter read as Windows-1250 characters.
const std::array<QString, kLetters>& utf8_forms() {
    static const std::array<QString, kLetters> forms = [] {
        std::array<QString, kLetters> f;
        // Each of these letters takes two bytes in UTF-8 (š is C5 A1), which is why utf8_letter_at
        // compares exactly two characters.
        for (int i = 0; i < kLetters; ++i) f[i] = from_win1250(QString(proper_letters().at(i)).toUtf8());
        return f;
    }();
    return forms;
}

QString map_letters(const QString& text, const QString& from, const QString& to) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Each position is looked up once, before it is overwritten, so a result is not mapped
        // again: from CP852 "†" becomes "ć" and stays so, although "ć" is itself a CP852 form (of
        // Š). "to" must be at least as long as "from".
        const qsizetype k = from.indexOf(out.at(i));
        if (k >= 0) out[i] = to.at(k);
    }
    return out;
}

int utf8_letter_at(const QString& text, qsizetype i) {
    if (i + 1 >= text.size()) return -1;
    const auto& forms = utf8_forms();
    for (int k = 0; k < kLetters; ++k)
        if (text.at(i) == forms[k].at(0) && text.at(i + 1) == forms[k].at(1)) return k;
    return -1;
}

QString to_proper(const QString& text) {
    int seven = 0, cp852 = 0, proper = 0, utf8 = 0;
    const QString seven_detect = seven_bit_forms().left(kLetters - 1);  // without "@"
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (seven_detect.contains(c)) ++seven;
        if (cp852_forms().contains(c)) ++cp852;
        if (proper_letters().contains(c)) ++proper;
        if (utf8_letter_at(text, i) >= 0) ++utf8;
    }
    if (utf8 > proper && utf8 > cp852 && utf8 > seven) {
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int k = utf8_letter_at(text, i);
            if (k >= 0) {
                out += proper_letters().at(k);
                // Steps over the second character of the pair.
                ++i;
            } else {
                out += text.at(i);
            }
        }
        return out;
    }
    // One 7-bit sign is enough to convert the whole text, "@" included.
    if (seven > 0) return map_letters(text, seven_bit_forms(), proper_letters());
    // "ć" and "Đ" stand in both tables and raise both counts, so a tie means proper letters: a
    // text whose only such letter is "ć" counts 1 to 1 and is left alone.
    if (cp852 > proper) return map_letters(text, cp852_forms(), proper_letters());
    return text;
}

}  // namespace

QString convert_code_page(const QString& text, int code_page) {
    if (text.isEmpty() || code_page == -1) return text;
    if (code_page == 0) code_page = 1250;
    if (code_page < 0) {
        if (code_page == -852) return map_letters(text, cp852_forms(), plain_letters());
        if (code_page == -437) return map_letters(text, seven_bit_forms(), plain_letters());
        return map_letters(text, proper_letters(), plain_letters());
    }
    if (code_page == 8) return from_win1250(text.toUtf8());
    if (code_page == 437) return map_letters(text, proper_letters(), seven_bit_forms());
    if (code_page == 852) return map_letters(text, proper_letters(), cp852_forms());
    return to_proper(text);
}

QString strip_slovene_letters(const QString& text) {
    // The two literals pair up by position and must be changed together.
    return map_letters(text, QStringLiteral("čćšžČĆŠŽđĐ"), QStringLiteral("ccszCCSZdD"));
}

}  // namespace zeter
