// The compose form's ways to the list of sent mail, the mail settings and the contact persons.
#include "mail/compose/vp_poslji_email.h"

#include "codelists/contacts/kontaktne_osebe.h"
#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "mail/compose/vp_email_nast.h"
#include "mail/compose/vp_seznam_poslane_poste.h"
#include "mail/settings/mail_settings.h"

#include <QLineEdit>

namespace zeter {

void Tvf_poslji_email::b_pregled_poslaneClick() {
    show_sent_mail_list(current_company().izbran_menu, db_email->text());
}

// The settings dialog is modal, so the sender address is read again once it closes and shows what
// was just saved. A cancelled dialog goes the same way and reads the stored value.
void Tvf_poslji_email::b_nastavitveClick() {
    show_mail_settings();
    QVariant sender;
    get_mail_setting(QStringLiteral("NASLOV_SMTP"), sender);
    db_posiljatelj->setText(sender.toString());
}

// Each early return leaves the recipient fields as they were: locked recipient, no partner, no
// contact picked (-1), or a query that fails or finds no row.
void Tvf_poslji_email::btnIzbiraKonOsebeClick() {
    if (locked_recipient(QStringLiteral("Vnos drugega naslova ni dovoljen !!!"))) return;
    if (partner_za_kontaktne_osebe == 0) return;
    const int contact = pick_partner_contact(partner_za_kontaktne_osebe);
    if (contact == -1) return;
    std::unique_ptr<db::Query> q;
    // SIFRA is searched together with PARTNER, so a contact number is matched within the chosen
    // partner.
    if (!odpri_q("SELECT * FROM KONTAKTNA_OSEBA WHERE (PARTNER = " + QString::number(partner_za_kontaktne_osebe) +
                     ") AND (SIFRA = " + QString::number(contact) + ")",
                 q, QString()) ||
        !q || q->is_empty())
        return;
    q->first();
    const QString address = q->field("EMAIL").as_string().trimmed();
    if (!address.isEmpty()) insert_picked_address(address);
}

}  // namespace zeter
