/*
 * Checks, tidies and converts the written layouts of a domestic account, and passes a text shaped
 * like a foreign IBAN on its shape alone. One internal check decides validity and builds the
 * Slovenian message; one public function returns that message, another shows it. Formatting tidies
 * separators and strips the country prefix before it asks the check, and the IBAN conversion
 * builds on formatting.
 */
#include "core/identity/bank_account.h"

#include "core/text/number_text.h"
#include "core/ui/messages.h"

namespace zeter {

namespace {

const QLatin1String crlf("\r\n");

bool is_ascii_letter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool is_separator(QChar c) { return c == u' ' || c == u'-'; }

QString without_separators(const QString& s) {
    QString r;
    r.reserve(s.size());
    for (QChar c : s)
        if (!is_separator(c)) r.append(c);
    return r;
}

// Keeps the first characters up to from and removes the run of separators right after them; later
// ones stay. With from = 4, "SI56 - 1234 5" becomes "SI561234 5".
QString drop_leading_separators(const QString& s, qsizetype from) {
    qsizetype i = from;
    while (i < s.size() && is_separator(s.at(i))) ++i;
    return s.left(from) + s.mid(i);
}

QString reduce_doubled_separators(QString s) {
    // One pass only halves a run ("----" becomes "--"), hence the loop. A mixed pair such as "- "
    // is left alone.
    while (s.contains(QLatin1String("--")) || s.contains(QLatin1String("  "))) {
        s.replace(QLatin1String("--"), QLatin1String("-"));
        s.replace(QLatin1String("  "), QLatin1String(" "));
    }
    return s;
}

bool begins_with_two_letters(const QString& s) {
    return s.size() >= 2 && is_ascii_letter(s.at(0)) && is_ascii_letter(s.at(1));
}

QString general_message(const QString& account, const QString& addition) {
    QStringList lines{
        QStringLiteral("Transakcijski račun \"%1\"").arg(account),
        QStringLiteral("NI pravilen ali pa je vnesen v napačni obliki!"),
        QString(),
        QStringLiteral("(Oblika vnosa TRR je lahko:"),
        QStringLiteral("- \"1234 1234 1234 123\""),
        QStringLiteral("- \"SI56 1234 1234 1234 123\""),
        QStringLiteral("- \"12345-1234567890\""),
        QStringLiteral("- \"1234-1234-1234-123\""),
        QStringLiteral("- \"SI56-1234-1234-1234-123\"."),
        QStringLiteral("Kot testni račun lahko vnesete \"99999-9999999999\""),
        QStringLiteral("ali \"9999 9999 9999 999\" ali \"SI56 9999 9999 9999 999\".)"),
    };
    if (!addition.isEmpty()) {
        lines << QString() << addition;
    }
    return lines.join(crlf);
}

// Empty for a valid account; otherwise the message (which may be empty: a silent failure)
// with *valid set false.
QString check(const QString& text, bool* valid) {
    *valid = false;
    // An empty message with valid still false is the silent failure. The empty test comes first
    // because at(0) needs a character.
    if (text.isEmpty() || text.at(0) == u'5') return {};
    QString t = text.toUpper().trimmed();
    // A shorter text with letters goes on to the digit count, whose message names the first wrong
    // character.
    if (t.size() >= 15 && begins_with_two_letters(t)) {
        if (!t.startsWith(QLatin1String("SI56"))) {
            // Closes the gap after the country letters so that index 2 is the first check digit:
            // "DE 89..." becomes "DE89...". No checksum is computed for such a text.
            t = drop_leading_separators(t, 2);
            if (t.size() > 3 && is_ascii_digit(t.at(2))) {
                *valid = true;
                return {};
            }
            return general_message(t, {});
        }
        // "SI56 1234 1234 1234 123" leaves "1234 1234 1234 123", which is 18 characters, the
        // longest layout accepted below.
        t = drop_leading_separators(t, 4).mid(4);
    }
    const QString compact = without_separators(t);
    int digits = 0;
    for (QChar c : compact)
        if (is_ascii_digit(c)) ++digits;
    // Both counts are needed: 14 digits and a letter make 15 characters, and 15 digits and a
    // letter make 15 digits. The limit of 18 leaves room for three separators.
    if (compact.size() != 15 || digits != 15 || t.size() > 18) {
        QString addition = QStringLiteral("TRR mora vsebovati 15 cifer, dolžina TRR pa je lahko 15, 16 ali 18 znakov.") +
                           crlf +
                           QStringLiteral("TRR (brez ločil/skupaj) vsebuje %1/%2 znakov in %3 cifer.")
                               .arg(compact.size())
                               .arg(t.size())
                               .arg(digits);
        // Names only the first wrong character; its position counts from 1 in the text left after
        // a "SI56" prefix was removed.
        for (qsizetype i = 0; i < t.size(); ++i) {
            const QChar c = t.at(i);
            if (!is_ascii_digit(c) && !is_separator(c)) {
                addition += QStringLiteral(" Napaka je v %1 znaku \"%2\"!").arg(i + 1).arg(c);
                break;
            }
        }
        return general_message(t, addition);
    }
    // The test account has remainder 44 modulo 97, so it must be accepted before the remainder is
    // tested.
    if (compact == QLatin1String("999999999999999")) {
        *valid = true;
        return {};
    }
    // Fifteen digits fit a 64-bit integer: the remainder is exact.
    if (compact.toULongLong() % 97 == 1) {
        *valid = true;
        return {};
    }
    return general_message(t, {});
}

}  // namespace

QString bank_account_problem(const QString& text) {
    bool valid = false;
    return check(text, &valid);
}

bool is_valid_bank_account(const QString& text, bool show_messages) {
    bool valid = false;
    const QString message = check(text, &valid);
    if (!valid && show_messages && !message.isEmpty()) show_error(message, QStringLiteral("Napaka"));
    return valid;
}

QString format_bank_account(const QString& text, bool show_messages) {
    QString result;
    QString t = text.trimmed();
    if (t.isEmpty()) return result;
    t = reduce_doubled_separators(t).toUpper().trimmed();
    if (t.size() > 18 && begins_with_two_letters(t) && t.startsWith(QLatin1String("SI56")))
        t = drop_leading_separators(t, 4).mid(4).trimmed();
    // Sets the cleaned text as the fallback, returned when both checks below fail. With
    // show_messages the fallback stays empty.
    if (!show_messages) result = t;
    if (!is_valid_bank_account(t, show_messages)) {
        const QString compact = without_separators(t);
        // Separators alone can fail the first check: "12-34-56-78-90-12-345" has 21 characters but
        // 15 digits. This second try is quiet, so a bad account gives one message at most.
        if (!is_valid_bank_account(compact, false)) return result;
        t = compact;
    }
    // A text still starting with a letter, such as one shaped like a foreign IBAN, is returned
    // only without show_messages; with it the result is empty although the check passed.
    if (!t.isEmpty() && is_ascii_letter(t.at(0))) return show_messages ? QString() : without_separators(t);
    return without_separators(t);
}

QString bank_account_to_iban(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return {};
    t = reduce_doubled_separators(t);
    // Only a text that starts with a digit can gain the prefix. One already written with "SI56"
    // just loses its separators at the end, without a check.
    if (t.size() <= 18 && is_ascii_digit(t.at(0))) {
        const QString formatted = format_bank_account(t, false);
        // Quiet formatting also returns invalid accounts, so validity is asked again before "SI56"
        // goes in front.
        return is_valid_bank_account(formatted, false) ? QStringLiteral("SI56") + formatted : formatted;
    }
    return without_separators(t);
}

}  // namespace zeter
