#include "core/identity/tax_number.h"

#include "core/identity/check_digit.h"

namespace zeter {

QString format_vat_id(int mode, const QString& text, bool /*keep_empty*/) {
    // Without keep_empty an empty text would become the parameter DAVCNA_STEVILKA, whose
    // getter hands back its preset: empty here as well.
    QString t = text.trimmed().toUpper();
    if (mode == 1) {
        if (!t.isEmpty() && !t.startsWith(QLatin1String("SI")) && t.at(0).isDigit()) t.prepend(QLatin1String("SI"));
    } else if (mode == 0) {
        if (t.startsWith(QLatin1String("SI"))) t.remove(0, 2);
    }
    return t;
}

bool is_valid_tax_number(const QString& text) {
    const QString n = format_vat_id(0, text, true);
    if (n.isEmpty() || n == QLatin1String("44444444") || n == QLatin1String("33333333")) return true;
    if (n.size() != 8) return false;
    const int check = modulo11_check_digit(QStringView(n).left(7));
    return check >= 0 && n.at(7) >= u'0' && n.at(7) <= u'9' && n.at(7).unicode() - u'0' == check;
}

QString tax_number_rule() {
    return QStringLiteral("Davčna številka ima 8 števk (spredaj je lahko SI); zadnja je kontrolna števka prvih sedmih "
                          "po modulu 11.");
}

}  // namespace zeter
