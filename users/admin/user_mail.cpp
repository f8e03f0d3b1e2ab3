#include "users/admin/user_mail.h"

namespace zeter {

QString user_mail_text(const RecUporabnikFirmeProgrami& user, const UserMailChoice& choice,
                       const std::vector<RightRow>& rights) {
    const QString crlf = QStringLiteral("\r\n");
    const QString rule(50, QLatin1Char('='));
    const bool password = choice.password && !user.SprGeslo.isEmpty();
    QString t = QStringLiteral("Pozdravljeni,") + crlf + crlf;
    t += QStringLiteral("Obveščamo vas, da imate uporabniško ime ") + user.Naziv + crlf;
    if (!choice.data && !user.WinUser.isEmpty())
        t += QStringLiteral("vezano na Windows uporabniško ime ") + user.WinUser + crlf;
    if (password && choice.rights)
        t += QStringLiteral("in novo uporabniško geslo ") + user.SprGeslo + QStringLiteral(" in pravice") + crlf +
             QStringLiteral("za dostopanje do vaših programov.") + crlf;
    else if (password)
        t += QStringLiteral("in novo uporabniško geslo ") + user.SprGeslo + QStringLiteral(" za dostopanje") + crlf +
             QStringLiteral("do vaših programov.") + crlf;
    else if (choice.rights)
        t += QStringLiteral("in pravice za dostopanje do vaših programov.") + crlf;
    else
        t += QStringLiteral("za dostopanje do vaših programov.") + crlf;
    if (choice.data) {
        t += crlf + QStringLiteral("Ostali vaši podatki:") + crlf + rule + crlf;
        if (!user.Ime.isEmpty() || !user.Priimek.isEmpty())
            t += QStringLiteral("Ime in priimek: ") + (user.Ime + QLatin1Char(' ') + user.Priimek).trimmed() + crlf;
        if (!user.WinUser.isEmpty()) t += QStringLiteral("Windows uporabnik: ") + user.WinUser + crlf;
        if (!user.GSM.isEmpty()) t += QStringLiteral("Mobilna številka: ") + user.GSM + crlf;
        if (!user.EMail.isEmpty()) t += QStringLiteral("Elektronski naslov: ") + user.EMail + crlf;
    }
    if (choice.rights) {
        t += crlf + QStringLiteral("Pravice za Podjetja in Programe:") + crlf + rule;
        for (std::size_t i = 0; i < rights.size();) {
            const int firma = rights[i].firma;
            QStringList codes;
            const QString name = rights[i].firma_naziv;
            for (; i < rights.size() && rights[i].firma == firma; ++i) codes << rights[i].ime_programa;
            t += crlf + QStringLiteral("Podjetje (") + QString::number(firma) + QStringLiteral(") ") + name +
                 QStringLiteral(": ") + codes.join(QStringLiteral(", ")) + QLatin1Char(';');
        }
    }
    return t;
}

}  // namespace zeter
