/*
 * Independent checks and formatting for partner data, without shared state. Accounts are compared
 * in their IBAN form, e-mail lists are checked item by item, and label codes are completed and
 * given a check digit where one is missing.
 */
#include "core/partners/partner_checks.h"

#include "core/identity/bank_account.h"
#include "core/identity/document_code.h"
#include "core/identity/email_check.h"

#include <QStringList>

namespace zeter {

bool is_budget_user_account(const QString& account) {
    const QString iban = bank_account_to_iban(account).toUpper();
    // These two must be ruled out first: they begin with "SI56011", so the prefix test below would
    // accept them.
    if (iban == QLatin1String("SI56011008450156488") || iban == QLatin1String("SI56011008450156585")) return false;
    return iban.startsWith(QLatin1String("SI5601")) && !iban.startsWith(QLatin1String("SI5601000"));
}

bool is_valid_email_list(const QString& text) {
    QString list = text;
    list.replace(u',', u';');
    for (const QString& raw : list.split(u';')) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) continue;
        const qsizetype at = item.indexOf(u'@');
        if (at < 0 || !item.mid(at).contains(u'.') || !is_valid_email(item, true)) return false;
    }
    return true;
}

// The code is both input and output, so the caller must look at the result before using it. An
// empty code fails and stays empty, without an error text.
bool check_scan_label_code(QString& code, bool without_check_digit, const QString& default_prefix) {
    if (code.isEmpty()) return false;
    QString rest = code.toUpper();
    QChar prefix;
    if (rest.startsWith(u'V') || rest.startsWith(u'X')) {
        prefix = rest.at(0);
        rest.remove(0, 1);
    } else {
        const QString p = default_prefix.trimmed().toUpper();
        prefix = p.isEmpty() ? QChar(u'X') : p.at(0);
    }
    // A number of zeros only is refused with the same message as a wrong character.
    bool digits_only = !rest.isEmpty();
    bool non_zero = false;
    for (QChar c : rest) {
        if (c < u'0' || c > u'9') digits_only = false;
        else if (c != u'0') non_zero = true;
    }
    if (!digits_only || !non_zero) {
        code = QStringLiteral("Nedovoljeni znaki v kodi.");
        return false;
    }
    if (prefix == u'X') {
        if (rest.size() > 7) {
            code = QStringLiteral("Napačna dolžina kode (največ 8 mest).");
            return false;
        }
        // Padding to 7 treats the last digit as the check digit; padding to 6 leaves room for one
        // to be computed. Seven digits are kept as they are in both cases.
        rest = rest.rightJustified(without_check_digit ? 6 : 7, u'0');
    } else {
        if (rest.size() > 6) {
            code = QStringLiteral("Napačna dolžina kode (največ 7 mest).");
            return false;
        }
        rest = rest.rightJustified(6, u'0');
    }
    const QString joined = prefix + rest;
    if (prefix == u'V' || is_valid_document_code(joined)) {
        code = joined;
        return true;
    }
    // Eight characters already include a check digit, so it must be the wrong one. Shorter codes
    // get theirs below.
    if (joined.size() == 8) {
        code = QStringLiteral("Napačna kontrolna številka.");
        return false;
    }
    // Weights run from 7 down to 2. For X000123 the sum is 4*1 + 3*2 + 2*3 = 16, the remainder 5
    // and the digit 11 - 5 = 6, giving X0001236. A remainder of 1 would give 10, which is written
    // as 0.
    int sum = 0;
    for (int i = 0; i < 6; ++i) sum += (7 - i) * (rest.at(i).unicode() - u'0');
    const int r = sum % 11;
    int check = r == 0 ? 0 : 11 - r;
    if (check == 10) check = 0;
    code = joined + QChar(u'0' + check);
    return true;
}

QString center_text(const QString& text, int width) {
    // Width 10 with 5 characters leaves 5 blanks, 2 on the left and 3 on the right. A text as wide
    // as the field or wider comes back uncut.
    const qsizetype fill = width - text.size();
    if (fill <= 0) return text;
    const qsizetype left = fill / 2;
    return QString(left, u' ') + text + QString(fill - left, u' ');
}

}  // namespace zeter
