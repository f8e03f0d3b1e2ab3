// The compose form's address pickers, text templates and address completion.
#include "mail/compose/vp_poslji_email.h"

#include "codelists/vf_izbira_vnosa.h"
#include "core/crypto/scramble_text.h"
#include "core/db/query.h"
#include "core/lookups/lookups.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/lookup/vsif_edit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zeter {

namespace {

// Runs the query, binding the parameters when there are some, and leaves it on its first row. A
// failed query and one without rows both give nullptr, so callers need a single test and text_of
// can take the result as it is.
std::unique_ptr<db::Query> open_rows(const QString& sql, const QStringList& params = {}) {
    std::unique_ptr<db::Query> q;
    const bool ok = params.isEmpty() ? odpri_q(sql, q, QString()) : odpri_q_param(sql, q, params);
    if (!ok || !q || q->is_empty()) return nullptr;
    q->first();
    return q;
}

// Accepts the nullptr that open_rows returns and turns it into an empty text, which the pickers
// treat as nothing to insert.
QString text_of(const std::unique_ptr<db::Query>& q, const QString& field) {
    return q ? q->field(field).as_string().trimmed() : QString();
}

// With a selection the caret is given as the start of the selection, because Qt's cursor position
// may stand at either end of it. Without one, sel_length keeps the default of AddressFieldState.
AddressFieldState state_of(const QLineEdit* e) {
    AddressFieldState f;
    f.text = e->text();
    f.read_only = e->isReadOnly();
    if (e->hasSelectedText()) {
        f.caret = e->selectionStart();
        f.sel_length = int(e->selectedText().size());
    } else {
        f.caret = e->cursorPosition();
    }
    return f;
}

void apply_state(QLineEdit* e, const AddressFieldState& f) {
    // setText moves the cursor, drops the selection and clears the undo history, so it runs only
    // when the text differs. The selection or caret must be set after it.
    if (e->text() != f.text) e->setText(f.text);
    if (f.sel_length > 0)
        e->setSelection(f.caret, f.sel_length);
    else
        e->setCursorPosition(f.caret);
}

}  // namespace

TemplateDocument Tvf_poslji_email::template_document() const {
    TemplateDocument d;
    d.stevilka_dok = stevilka_dok;
    d.leto_dok = leto_dok;
    d.datum_dok = datum_dok;
    d.dokument = dokument;
    d.partner = partner_za_kontaktne_osebe;
    d.prodajalna = prodajalna_za_prejemnike;
    return d;
}

// Appends the address to the CC or BCC field when that one has the focus, otherwise to db_email.
// The new part is left selected: with 10 characters in the field the separator makes 12, so the
// selection starts at 12 and the next keystroke replaces just the added address.
void Tvf_poslji_email::insert_picked_address(const QString& address) {
    QWidget* active = focusWidget();
    QLineEdit* target = active == db_cc ? db_cc : active == db_bcc ? db_bcc : db_email;
    QString text = target->text();
    if (!text.isEmpty()) text += QStringLiteral("; ");
    const int start = int(text.size());
    target->setText(text + address);
    target->setSelection(start, int(address.size()));
}

// A disabled db_email is the mark of a locked recipient; there is no separate flag.
// btnIzbiraNaslovaClick sets the lock and btnBrisiENaslovClick lifts it. True means that the
// message was shown and the caller has to stop.
bool Tvf_poslji_email::locked_recipient(const QString& message) {
    if (db_email->isEnabled()) return false;
    show_info(message);
    return true;
}

// Borrows the code list picker of a TVSifEdit that stays hidden: the edit is told its code list
// and is then sent an F1 key as if the user had pressed it. Gives -1 when nothing was picked or
// the value is not an integer. Callers test for a negative number, so 0 passes as a code.
int Tvf_poslji_email::chosen_code(const QString& code_list) {
    TVSifEdit edit(this);
    edit.hide();
    edit.setIme_sifranta(code_list);
    quint16 key = vk::F1;
    edit.vp_prazna_keydown_klic(&edit, key, Qt::NoModifier);
    if (!edit.ok_iz_sifedit) return -1;
    bool ok = false;
    const int code = edit.vrednost.toInt(&ok);
    return ok ? code : -1;
}

// Picks an entry of ENASLOV, which can carry a main address, further addresses and a password. The
// addresses go through insert_picked_address, the password into dbGeslo.
void Tvf_poslji_email::btnIzbiraNaslovaClick() {
    if (locked_recipient(QStringLiteral("Vnos drugega naslova ni dovoljen!"))) return;
    if (btnIzbiraNaslova->isHidden()) return;
    // Remembers that the pick was aimed at db_email and not at CC or BCC. The lock at the end
    // depends on it: a password that came with a copy address must not freeze the main recipient.
    bool moved = false;
    if (focusWidget() != db_cc && focusWidget() != db_bcc) {
        db_email->setFocus();
        moved = true;
    }
    const int code = chosen_code(QStringLiteral("ENASLOV"));
    if (code < 0) return;
    auto q = open_rows(QStringLiteral("SELECT * FROM ENASLOV WHERE SIFRA = ") + QString::number(code));
    QString addresses = text_of(q, "NASLOV");
    const QString more = q ? q->field("OSTALI_NASLOVI").as_string().trimmed() : QString();
    if (!more.isEmpty()) {
        addresses += "; " + more;
        // A line edit holds one line, so the line breaks stored in the longer address field are
        // taken out of the joined text.
        addresses.remove('\n').remove('\r');
    }
    const QString stored = q ? q->field("GESLO_ZA_KRIPT").as_string().trimmed() : QString();
    // An empty stored value skips unscramble_text and stands for no password.
    const QString password = stored.isEmpty() ? QString() : unscramble_text(stored, true);
    if (!addresses.isEmpty()) insert_picked_address(addresses);
    // Set even when the entry has no password, so the one from an earlier pick does not stay
    // behind with a new address.
    dbGeslo->setText(password);
    // An address with its own password locks the recipient, which keeps the two together until
    // btnBrisiENaslovClick clears the field and enables it again.
    if (moved && !password.isEmpty()) db_email->setEnabled(false);
}

// Lets the user change the partner whose contacts and shops the other pickers offer, then inserts
// that partner's own address. Cancelling leaves the partner as it was; so does a missing PARTNER
// table.
void Tvf_poslji_email::choose_partner_recipient() {
    if (!table_exists(QStringLiteral("PARTNER"))) return;
    auto dialog = create_param_dialog(QStringLiteral("Izbira partnerja"));
    if (!dialog) return;
    int code = partner_za_kontaktne_osebe;
    dialog->add_sifrant_i(QStringLiteral("Partner"), QStringLiteral("PARTNER"), code, partner_za_kontaktne_osebe);
    // The dialog comes back until the code is 0 or belongs to an existing partner. A wrong code is
    // reported on its own input, and cancelling is the other way out.
    for (;;) {
        if (dialog->ShowModal() == kModalCancel) return;
        if (code == 0 || record_exists_by_key(code, QStringLiteral("PARTNER"))) break;
        dialog->javi_napako(QStringLiteral("Partner ne obstaja!"), &code);
    }
    partner_za_kontaktne_osebe = code;
    // Code 0 means no partner: the contact button is hidden because btnIzbiraKonOsebeClick has
    // nothing to list without one.
    if (code == 0) {
        btnIzbiraKonOsebe->hide();
        return;
    }
    btnIzbiraKonOsebe->show();
    auto q = open_rows("SELECT * FROM PARTNER WHERE (SIFRA = " + QString::number(code) + ")");
    const QString address = text_of(q, "E_POSTA");
    if (!address.isEmpty()) insert_picked_address(address);
}

// Inserts the address of the shop the message belongs to, without asking. It gives up early only
// when partner and shop are both 0; otherwise the query decides.
void Tvf_poslji_email::btnProdajalnaClick() {
    if (partner_za_kontaktne_osebe == 0 && prodajalna_za_prejemnike == 0) return;
    if (locked_recipient(QStringLiteral("Vnos drugega naslova ni dovoljen!"))) return;
    // The condition on E_POSTA makes a shop without an address look like no shop at all, and
    // nothing is inserted.
    auto q = open_rows("SELECT E_POSTA FROM QO_PRODAJALNA WHERE E_POSTA <> '' AND KUPEC = " +
                       QString::number(partner_za_kontaktne_osebe) +
                       " AND SIFRA = " + QString::number(prodajalna_za_prejemnike));
    const QString address = text_of(q, "E_POSTA");
    if (!address.isEmpty()) insert_picked_address(address);
}

// Offers the partner's shops that have an address and inserts the chosen one, in contrast to
// btnProdajalnaClick, which takes the shop already known.
void Tvf_poslji_email::btnIzbiraProdajalneClick() {
    if (partner_za_kontaktne_osebe == 0 || btnIzbiraProdajalne->isHidden()) return;
    if (locked_recipient(QStringLiteral("Vnos drugega naslova ni dovoljen !!!"))) return;
    PickFromQueryOptions o;
    o.NewCaption = QStringLiteral("Izberi prejemnika");
    o.SqlStr = "SELECT SIFRA, NAZIV, NAZIV2, NASLOV, POSTA, E_POSTA FROM QO_PRODAJALNA WHERE E_POSTA <> '' AND KUPEC = " +
               QString::number(partner_za_kontaktne_osebe);
    // The captions stand in the same order as the columns of the SELECT above, so a column added
    // to one list needs its place in the other.
    o.nazivi_stolpcev = {QString::fromUtf8("ŠIFRA"), "NAZIV", "NAZIV2", "NASLOV", QString::fromUtf8("POŠTA"),
                         "E_POSTA"};
    o.ime_v1 = QStringLiteral("SIFRA");
    o.ime_v2 = QStringLiteral("E_POSTA");
    QString code, address;
    if (!pick_from_query_str(o, code, address)) return;
    if (!address.trimmed().isEmpty()) insert_picked_address(address.trimmed());
}

// Puts a stored subject with its codes filled into db_zadeva. The focus moves to the description
// before the picker opens, and naslov is cleared even when the pick is cancelled.
void Tvf_poslji_email::btnIzbiraZadeveClick() {
    if (btnIzbiraZadeve->isHidden()) return;
    db_opis->setFocus();
    const int code = chosen_code(QStringLiteral("E_ZADEVA"));
    naslov.clear();
    if (code < 0) return;
    auto q = open_rows("SELECT * FROM E_ZADEVA WHERE SIFRA = " + QString::number(code));
    // text_of gives an empty text when the row is not found, and the subject is replaced by it as
    // well.
    db_zadeva->setText(expand_template_codes(template_document(), text_of(q, "ZADEVA")));
}

// Takes a stored text with an optional subject. Unlike btnIzbiraZadeveClick, an empty subject or
// text leaves its field unchanged.
void Tvf_poslji_email::btnIzbiraBesedilaClick() {
    if (btnIzbiraBesedila->isHidden()) return;
    db_opis->setFocus();
    const int code = chosen_code(QStringLiteral("EBESEDILO"));
    naslov.clear();
    if (code < 0) return;
    auto q = open_rows("SELECT * FROM EBESEDILO WHERE SIFRA = " + QString::number(code));
    const QString subject = expand_template_codes(template_document(), text_of(q, "ZADEVA"));
    // VSEBINA is read without trimming, but expand_template_codes trims its result, so outer blank
    // lines of the template do not reach the message.
    const QString text = expand_template_codes(template_document(), q ? q->field("VSEBINA").as_string() : QString());
    if (!subject.isEmpty()) db_zadeva->setText(subject);
    if (!text.isEmpty()) {
        // With 0 the template replaces the description; with another value it goes in front of
        // what is already written, on lines of its own.
        if (FIzbiraBesedila == 0)
            db_opis->setPlainText(text);
        else
            db_opis->setPlainText(text + "\r\n" + db_opis->toPlainText());
    }
}

// Enabling the field is what lifts the lock that locked_recipient tests, so the pickers work
// again.
void Tvf_poslji_email::btnBrisiENaslovClick() {
    db_email->clear();
    db_email->setEnabled(true);
}

// Rebuilds the completion list from nothing, so it has to run again when the partner changes.
// General addresses come first, then the partner's contacts, the partner itself and its shops.
// Without a partner only the general ones are loaded, and only if their button is not hidden.
void Tvf_poslji_email::fill_completion_source() {
    completion.items.clear();
    auto add = [this](const QString& sql, const QStringList& fields) {
        std::unique_ptr<db::Query> q;
        // A failed query is passed over and the sources after it are still read. A query without
        // rows simply ends the loop at once.
        if (!odpri_q(sql, q, QString()) || !q) return;
        for (q->first(); !q->eof(); q->next())
            for (const QString& f : fields) {
                const QString v = q->field(f).as_string().trimmed();
                if (!v.isEmpty()) completion.items << v;
            }
    };
    if (!btnIzbiraNaslova->isHidden())
        add(QStringLiteral("SELECT naslov, ostali_naslovi FROM ENASLOV ORDER BY SIFRA"), {"NASLOV", "OSTALI_NASLOVI"});
    if (partner_za_kontaktne_osebe != 0) {
        const QString p = QString::number(partner_za_kontaktne_osebe);
        // The tables are tested one by one because a company database may lack some of them.
        if (table_exists(QStringLiteral("KONTAKTNA_OSEBA")))
            add("SELECT EMAIL FROM KONTAKTNA_OSEBA WHERE (EMAIL <> '') AND (PARTNER = " + p + ")", {"EMAIL"});
        if (table_exists(QStringLiteral("PARTNER")))
            add("SELECT E_POSTA FROM PARTNER WHERE (E_POSTA <> '') AND (SIFRA = " + p + ")", {"E_POSTA"});
        if (table_exists(QStringLiteral("QO_PRODAJALNA")))
            add("SELECT E_POSTA FROM QO_PRODAJALNA WHERE E_POSTA <> '' AND KUPEC = " + p, {"E_POSTA"});
    }
}

// Fills fList from the completion and lays it under the field, in the form's own coordinates. The
// height has room for one row more than there are suggestions: 3 suggestions at 16 pixels give 64.
void Tvf_poslji_email::show_address_suggestions(QLineEdit* field) {
    fList->clear();
    fList->addItems(completion.list());
    fList->setCurrentRow(completion.selected());
    const QPoint at = field->mapTo(this, QPoint(0, 0));
    // sizeHintForRow gives -1 for an empty list, so 16 pixels stand in as the row height.
    const int item = fList->sizeHintForRow(0) > 0 ? fList->sizeHintForRow(0) : 16;
    fList->setGeometry(at.x(), at.y() + field->height() + 5, field->width(),
                       (int(completion.list().size()) + 1) * item);
    fList->raise();
    fList->show();
}

// Ends the completion on the field that was being typed in, TmpSender, and writes back the text if
// closing changed it. The argument only places the hidden list and may be null.
void Tvf_poslji_email::close_address_suggestions(QLineEdit* field) {
    if (TmpSender) {
        AddressFieldState f = state_of(TmpSender);
        completion.close(&f);
        if (f.text != TmpSender->text()) TmpSender->setText(f.text);
    } else {
        completion.close(nullptr);
    }
    fList->hide();
    // Shrinks the list to nothing at the field's place; show_address_suggestions gives it its size
    // again.
    if (field) fList->setGeometry(field->geometry().x(), field->geometry().y(), 0, 0);
}

// Takes over the suggestion in the given row. The new state is written to the field before the
// list is closed, because close_address_suggestions reads the field's text afresh and would
// otherwise work on the old one.
void Tvf_poslji_email::accept_address_suggestion(int row) {
    // db_ccExit sets TmpSender to null when a field is left for good; the main recipient then
    // takes the suggestion.
    QLineEdit* field = TmpSender ? TmpSender : db_email;
    AddressFieldState f = state_of(field);
    completion.accept(f, row);
    apply_state(field, f);
    close_address_suggestions(field);
    if (field->isEnabled() && isVisible()) field->setFocus();
    // The caret goes behind the last character, which also drops a selection, so typing goes on
    // after the accepted address.
    field->setCursorPosition(int(field->text().size()));
}

// Translates a Qt key into the calls of the completion, applies the state it returns and keeps
// fList in step with it. True tells eventFilter to swallow the key; false lets the line edit
// handle it in its usual way.
bool Tvf_poslji_email::address_key(QLineEdit* field, QKeyEvent* event) {
    // Kept for the calls that come later without a key event, such as accepting a suggestion from
    // the list.
    TmpSender = field;
    AddressFieldState f = state_of(field);
    bool consumed = false;
    bool handled = true;
    switch (event->key()) {
    case Qt::Key_Delete:
        consumed = completion.key_down(f, AddressCompletion::Nav::Delete);
        break;
    case Qt::Key_Up:
        consumed = completion.key_down(f, AddressCompletion::Nav::Up);
        break;
    case Qt::Key_Down:
        consumed = completion.key_down(f, AddressCompletion::Nav::Down);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        consumed = completion.key_press(f, AddressCompletion::key_enter);
        break;
    case Qt::Key_Escape:
        consumed = completion.key_press(f, AddressCompletion::key_escape);
        break;
    case Qt::Key_Backspace:
        consumed = completion.key_press(f, AddressCompletion::key_backspace);
        break;
    default: {
        const QString t = event->text();
        // Keys that give no single character and combinations with Ctrl or Alt stay with the line
        // edit, so its shortcuts go on working.
        if (t.size() != 1 || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
        const int code = t.at(0).unicode();
        // Codes 28 to 128 reach the completion: "a" is 97 and passes, while a letter such as "š"
        // (353) is left to the line edit alone.
        if (!(code > 27 && code < 129)) return false;
        consumed = completion.key_press(f, code);
        handled = true;
    }
    }
    // A key that was not consumed is still to be handled by the line edit, so its text must not be
    // touched here.
    if (consumed) apply_state(field, f);
    if (!handled) return false;
    // The list is shown anew after each handled key while the completion is open, since its rows
    // and height may have changed, and is closed once when the completion has ended.
    if (completion.visible())
        show_address_suggestions(field);
    else if (fList->isVisible())
        close_address_suggestions(field);
    fList->setCurrentRow(completion.selected());
    return consumed;
}

// Runs when an address field is left: it closes the suggestions, puts semicolons in place of
// commas and reports the first address that is not valid, returning the focus to the field.
void Tvf_poslji_email::db_ccExit(QLineEdit* field) {
    // If the focus went to the suggestion list, the user is choosing from it. The list and
    // TmpSender must then survive until accept_address_suggestion has run.
    if (!fList->hasFocus()) {
        close_address_suggestions(field);
        TmpSender = nullptr;
    }
    // Must come before the check, so that the address test sees the same separator that
    // insert_picked_address writes.
    field->setText(QString(field->text()).replace(',', ';'));
    const QString wrong = first_invalid_address(field->text());
    if (!wrong.isEmpty()) show_error_and_focus(QString::fromUtf8("Preveri vpisan e-poštni naslov ") + wrong, field);
}

// Watches the three address fields and the description. Apart from a key the completion has
// consumed, events go on to the base form's filter.
bool Tvf_poslji_email::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    const bool address = field && (field == db_email || field == db_cc || field == db_bcc);
    if (address && event->type() == QEvent::KeyPress) {
        if (address_key(field, static_cast<QKeyEvent*>(event))) return true;
    } else if (address && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another window or opening a popup menu also takes the focus away, but the
        // user has not finished with the field. Checking then would bring up an error in the
        // middle of typing.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) db_ccExit(field);
    } else if (watched == db_opis && event->type() == QEvent::FocusIn) {
        // Entering the description puts the caret at its start, ahead of a text or signature that
        // is already there.
        QTextCursor c = db_opis->textCursor();
        c.movePosition(QTextCursor::Start);
        db_opis->setTextCursor(c);
    }
    return Tvf_prazna::eventFilter(watched, event);
}

// Plain F1 opens the address list, Ctrl+F1 the choice of a partner. The key is set to 0 before the
// dialog opens, which marks it as used.
void Tvf_poslji_email::vc_keyF1(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    key = 0;
    if (shift.testFlag(Qt::ControlModifier))
        choose_partner_recipient();
    else
        btnIzbiraNaslovaClick();
}

void Tvf_poslji_email::vc_keyF2(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnIzbiraBesedilaClick();
}

void Tvf_poslji_email::vc_keyF4(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnIzbiraKonOsebeClick();
}

void Tvf_poslji_email::vc_keyF7(QObject*, quint16& key, Qt::KeyboardModifiers) {
    // While the button is hidden or disabled the key keeps its value, so it does not count as
    // used. The same holds for F8 below.
    if (btnProdajalna->isHidden() || !btnProdajalna->isEnabled()) return;
    key = 0;
    btnProdajalnaClick();
}

void Tvf_poslji_email::vc_keyF8(QObject*, quint16& key, Qt::KeyboardModifiers) {
    if (btnIzbiraProdajalne->isHidden() || !btnIzbiraProdajalne->isEnabled()) return;
    key = 0;
    btnIzbiraProdajalneClick();
}

void Tvf_poslji_email::vc_keyF12own(QObject* sender, quint16& key, Qt::KeyboardModifiers shift) {
    vc_keyF12(sender, key, shift);  // the base form's own F12 first
    // Zeroed only after the base handler, which gets the key as it came.
    key = 0;
    btnIzbiraZadeveClick();
}

}  // namespace zeter
