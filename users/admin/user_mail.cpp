/*
 * Asks what a mail to a user should contain and builds its text. ask_user_mail_choice shows the
 * data read-only and fills a UserMailChoice; user_mail_text turns that choice, the user's record
 * and his rights rows into plain text with CRLF line ends. Neither function sends or stores
 * anything: the caller reads the rights between the two calls and hands the text on. Both offer
 * the password only while SprGeslo holds one.
 */
#include "users/admin/user_mail.h"

#include "paramdialog/ekran/form_ekran.h"

namespace zeter {

bool ask_user_mail_choice(QWidget* parent, const RecUporabnikFirmeProgrami& user, bool rights_changed,
                          UserMailChoice& choice) {
    // Copies, because the form binds to variables it can write and user is const. The edits are
    // read-only, so the copies serve for display alone.
    QString ime = user.Ime, priimek = user.Priimek, gsm = user.GSM, email = user.EMail, win_user = user.WinUser;
    bool data = false;
    bool password = !user.SprGeslo.isEmpty();
    bool rights = rights_changed;
    paramdialog::TForm_ekran d(parent, QString::fromUtf8("Pošiljanje podatkov in pravic po ePošti"));
    d.dodaj_text(QString::fromUtf8("Uporabniško ime: ") + user.Naziv);
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("Podatki uporabnika"), 0, 0, true);
    const auto read_only = [&d](const QString& caption, QString& value) {
        d.add_edit(caption, value, value, 0, false, false, true, QChar(), {}, {}, false, false, 0, true);
    };
    read_only(QStringLiteral("Ime uporabnika"), ime);
    read_only(QStringLiteral("Priimek uporabnika"), priimek);
    read_only(QString::fromUtf8("Mobilna številka"), gsm);
    read_only(QStringLiteral("Elektronski naslov"), email);
    read_only(QStringLiteral("Windows uporabnik"), win_user);
    d.dodaj_text(QString());
    d.dodaj_text(QString::fromUtf8("Nastavitev pošiljanja podatkov"), 0, 0, true);
    d.dodaj_text(QString());
    d.add_checkbox(QStringLiteral("Podatki uporabnika"), data, false);
    // Without a password held there is no box, and password keeps its starting value false.
    if (!user.SprGeslo.isEmpty()) {
        d.dodaj_text(QString());
        d.add_checkbox(QStringLiteral("Novo geslo uporabnika"), password, true);
    }
    d.dodaj_text(QString());
    d.add_checkbox(QStringLiteral("Pravice uporabnika"), rights, rights_changed);
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return false;
        // The address cannot be entered here, so with a blank one the dialog can only be
        // cancelled. choice is then left unchanged.
        if (user.EMail.trimmed().isEmpty()) {
            d.javi_napako(QStringLiteral("Uporabnik nima nastavljenega E-Naslova!"), nullptr);
            continue;
        }
        break;
    }
    d.close();
    choice = UserMailChoice{data, password && !user.SprGeslo.isEmpty(), rights};
    return true;
}

QString user_mail_text(const RecUporabnikFirmeProgrami& user, const UserMailChoice& choice,
                       const std::vector<RightRow>& rights, const QStringList& programs) {
    const QString crlf = QStringLiteral("\r\n");
    const QString rule(50, QLatin1Char('='));
    // Tested again because a caller may pass a choice made elsewhere; without a password the
    // sentence about it would have a gap.
    const bool password = choice.password && !user.SprGeslo.isEmpty();
    QString t = QStringLiteral("Pozdravljeni,") + crlf + crlf;
    t += QStringLiteral("Obveščamo vas, da imate uporabniško ime ") + user.Naziv + crlf;
    // With the data section chosen, the Windows name is listed there, so the opening leaves it
    // out.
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
        // One of the two names is enough; trimming removes the blank that the missing one would
        // leave.
        if (!user.Ime.isEmpty() || !user.Priimek.isEmpty())
            t += QStringLiteral("Ime in priimek: ") + (user.Ime + QLatin1Char(' ') + user.Priimek).trimmed() + crlf;
        if (!user.WinUser.isEmpty()) t += QStringLiteral("Windows uporabnik: ") + user.WinUser + crlf;
        if (!user.GSM.isEmpty()) t += QStringLiteral("Mobilna številka: ") + user.GSM + crlf;
        if (!user.EMail.isEmpty()) t += QStringLiteral("Elektronski naslov: ") + user.EMail + crlf;
    }
    if (choice.rights) {
        // From here on a line begins with the break instead of ending with it, so the text does
        // not end in an empty line.
        t += crlf + QStringLiteral("Pravice za Podjetja in Programe:") + crlf + rule;
        if (!programs.isEmpty())
            t += crlf + QStringLiteral("Programi: ") + programs.join(QStringLiteral(", ")) + QLatin1Char(';');
        // The inner loop moves i on, at least by one, since the row at i matches its own company.
        // Rows (1, A), (1, B), (2, A) give one line for company 1 with "A, B;" and one for company
        // 2 with "A;". Rows not sorted by company would repeat a company's line.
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
