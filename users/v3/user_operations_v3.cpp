// The operations of the V3 administration on one user or on all: add and edit, data and
// password, copy, delete, delete users without rights, and mail. Each write of more than
// one statement is one transaction; after a failed one the record and its grid row are
// read back from the database.
#include "users/admin/user_mail.h"
#include "users/password_wipe.h"
#include "users/v3/vp_skupna_gesla_v3.h"

#include "core/crypto/password_scramble.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/explicit_transactions.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/mail_compose.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QAbstractItemView>
#include <QDateTime>

#include <algorithm>

namespace zeter {

namespace {

// One transaction on the register connection around a whole operation.
class Unit {
public:
    // Opens the transaction on the register connection that a whole operation shares. If the
    // connection is closed or the transaction can't start, the message is shown here and c_
    // becomes null, so callers only test open() and write nothing.
    Unit() : c_(db::find_connection(Tvf_skupna_gesla_v3::connection_name())) {
        if (!c_ || !c_->connected()) {
            show_error(QStringLiteral("Povezava ") + Tvf_skupna_gesla_v3::connection_name() +
                       QStringLiteral(" ni odprta."));
            c_ = nullptr;
            return;
        }
        // Without a transaction each statement would be stored alone: nothing is written.
        QString why;
        if (!start_unit_transaction(c_, &why)) {
            show_error(why);
            c_ = nullptr;
        }
    }
    // An operation that leaves its scope without calling finish is rolled back, so an early return
    // can't leave a half-done change stored.
    ~Unit() {
        if (!done_) finish(false);
    }
    bool open() const { return c_ != nullptr; }
    // Commits when ok, else rolls back; true when the work is stored.
    bool finish(bool ok) {
        // Only the first call has an effect. A second call, or a call on a unit that never opened,
        // returns false, so callers can pass their combined result straight in and treat false as
        // "not stored".
        if (done_ || !c_) return false;
        done_ = true;
        if (ok) return commit_transaction(c_);
        // Rolls back only while a transaction is still registered under the connection's name;
        // without an entry there is nothing left to undo.
        if (find_transaction_entry(c_->name())) rollback_transaction(c_);
        return false;
    }

private:
    db::Connection* c_ = nullptr;
    bool done_ = false;
};

const char kNotSaved[] = "Sprememba ni shranjena: podatki so ostali, kot so bili.";

// Maps the V3 data to the user record that the mail functions take. Only the personal and password
// fields are filled, no rights; the time of the last password change is reduced to its date.
RecUporabnikFirmeProgrami mail_user_of(const TUporabnikPodatki& p) {
    RecUporabnikFirmeProgrami u;
    u.Naziv = p.Naziv;
    u.WinUser = p.WinUser;
    u.SprGeslo = p.SprGeslo;
    u.HashGeslo = p.HashGeslo;
    u.Ime = p.Ime;
    u.Priimek = p.Priimek;
    u.GSM = p.GSM;
    u.EMail = p.EMail;
    u.ObvSprGesla = p.ObvSprGesla;
    u.Neaktiven = p.Neaktiven;
    u.DatSprGesla = p.DatSprGesla.date();
    return u;
}

}  // namespace

// Brings one position of the buffer back to what the database holds, then refreshes its grid row.
// Used after a cancelled rights form and after a failed write, when the record in memory may
// differ from the stored one. Position 0, the empty record, and positions past the end are
// ignored.
void Tvf_skupna_gesla_v3::restore_user(int ux, const QString& name) {
    if (ux <= 0 || ux >= static_cast<int>(buf.users.size())) return;
    RecUporabnik& rec = buf.users[static_cast<std::size_t>(ux)];
    // The typed password exists only in memory, so reading the row can't bring it back. It is
    // saved here and put into the fresh record; callers therefore set SprGeslo to the value they
    // want kept before calling.
    const QString typed = rec.Podatki.SprGeslo;
    // The stored data are gathered in a separate record and moved in only when the user row was
    // read, so old rights lists are replaced and not mixed with the new ones.
    RecUporabnik stored;
    if (ReadUserData(connection_name(), name, stored.Podatki)) {
        ReadUserRights(connection_name(), name, stored);
        stored.Podatki.SprGeslo = typed;
        rec = std::move(stored);
    } else {
        // Not stored at all (a new user whose first write failed): his place stays empty.
        rec = deleted_user_record();
        buf.index.erase(name);
    }
    KreirajMemTabele(ux, {.disable_controls = true, .own_progress = true});
}

// Adds a user or edits the focused one through the rights form. The form works on a copy; the copy
// goes into the buffer first and then to the database in one unit. If the unit fails, the buffer
// position is restored from the database.
void Tvf_skupna_gesla_v3::EditUser(bool new_user) {
    if (!command_allowed()) return;
    QString name;
    // Position 0 means "no user", so it serves as the start value for a new user and as the sign
    // to stop when an existing one was asked for.
    const int current = new_user ? 0 : CurrentUser(&name);
    if (!new_user && current == 0) return;
    if (!rights_form) return;
    RecUporabnik copy = new_user ? RecUporabnik{} : buf.users[static_cast<std::size_t>(current)];
    if (!rights_form(copy, new_user, *this)) {
        if (!new_user) restore_user(current, name);
        return;
    }
    // The index is searched by exact name, so the name is brought to one form before the duplicate
    // test: " novak1 " becomes "NOVAK1" and collides with an existing "NOVAK1".
    copy.Podatki.Naziv = copy.Podatki.Naziv.trimmed().toUpper();
    int ux = current;
    QString remembered;
    if (new_user) {
        if (buf.position_of(copy.Podatki.Naziv) > 0) {
            show_error(QStringLiteral("Uporabnik ") + copy.Podatki.Naziv + QStringLiteral(" že obstaja!"));
            return;
        }
        // A new user goes to the end of the list. Positions of the other users must not move,
        // because the index and the UX column of the grid table refer to them.
        buf.users.push_back(copy);
        ux = static_cast<int>(buf.users.size()) - 1;
        buf.index[copy.Podatki.Naziv] = ux;
    } else {
        // The password typed earlier in this window is kept for two uses: to see whether the form
        // brought a different one, and to put it back if the write fails.
        remembered = buf.users[static_cast<std::size_t>(ux)].Podatki.SprGeslo;
        buf.users[static_cast<std::size_t>(ux)] = copy;
    }
    // The reference is taken only now, because push_back may move the whole vector and would leave
    // an earlier reference dangling.
    RecUporabnik& rec = buf.users[static_cast<std::size_t>(ux)];
    // A password counts as new when it isn't blank and differs from the one remembered. For a new
    // user nothing is remembered, so a nonblank one is new; a user edited twice with the same
    // typed password isn't written again.
    const bool new_password =
        !rec.Podatki.SprGeslo.trimmed().isEmpty() && rec.Podatki.SprGeslo != remembered;
    if (new_password && !rec.Podatki.DatSprGesla.isValid()) rec.Podatki.DatSprGesla = QDateTime::currentDateTime();
    Unit unit;
    // The user row comes first, since SaveUserData inserts it when it doesn't exist and leaves out
    // the password columns. Password and rights follow, each step only if the previous one
    // succeeded.
    bool ok = unit.open() && SaveUserData(connection_name(), rec);
    if (ok && new_password) ok = SavePassword(connection_name(), rec);
    if (ok) ok = SaveUserRights(connection_name(), rec);
    if (!unit.finish(ok)) {
        show_error(QString::fromUtf8(kNotSaved));
        // A new user who wasn't stored has no earlier password to return to, so the typed one is
        // wiped from memory. For an existing user the remembered one comes back.
        if (new_user) wipe_password(rec.Podatki.SprGeslo);
        else rec.Podatki.SprGeslo = remembered;
        restore_user(ux, rec.Podatki.Naziv);
        return;
    }
    KreirajMemTabele(ux, {.disable_controls = true, .own_progress = true});
}

// Edits the personal data and, if typed, the password of the focused user. The dialog fills local
// variables; the record changes only after all checks pass, and a failed write puts the old data
// back from a copy in memory, without reading the database.
void Tvf_skupna_gesla_v3::EditUserData() {
    if (!command_allowed()) return;
    QString name;
    const int ux = CurrentUser(&name);
    if (ux == 0) return;
    RecUporabnik& user = buf.users[static_cast<std::size_t>(ux)];
    const TUporabnikPodatki before = user.Podatki;
    QString ime = before.Ime, priimek = before.Priimek, gsm = before.GSM, email = before.EMail,
            win_user = before.WinUser;
    bool neaktiven = before.Neaktiven;
    bool obvezno = before.ObvSprGesla;
    QString geslo, potrditev;
    // Wipes both password variables on every way out, including the return on cancel. It is
    // declared before the dialog, so the dialog is destroyed first and the wipe comes after it.
    const WipeOnExit wipe{&geslo, &potrditev};

    paramdialog::TForm_ekran d(this, QStringLiteral("Nastavitev podatkov izbranega Uporabnika"));
    d.dodaj_text(QString());
    d.dodaj_text(QString::fromUtf8("Uporabniško ime: ") + before.Naziv);
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("Podatki uporabnika"), 0, 0, true);
    d.add_edit(QStringLiteral("Ime uporabnika"), ime, ime);
    d.add_edit(QStringLiteral("Priimek uporabnika"), priimek, priimek);
    d.add_edit(QString::fromUtf8("Mobilna številka"), gsm, gsm);
    d.add_edit(QStringLiteral("Elektronski naslov"), email, email);
    d.dodaj_text(QString());
    d.add_checkbox(QStringLiteral("Uporabnik je Neaktiven"), neaktiven, neaktiven);
    d.dodaj_text(QString());
    d.dodaj_text(QString::fromUtf8("Windows uporabniško ime za avtomatsko prijavo"), 0, 0, true);
    d.add_edit(QStringLiteral("Windows uporabnik"), win_user, win_user);
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("Nastavitev gesla uporabnika"), 0, 0, true);
    d.add_password(QStringLiteral("Geslo uporabnika"), geslo, QString());
    d.add_password(QStringLiteral("Potrditev gesla"), potrditev, QString());
    d.add_checkbox(QStringLiteral("Obvezno spreminjanje gesla"), obvezno, obvezno);
    d.dodaj_text(QString());
    for (;;) {
        // Cancelling needs no undo, because until the loop ends only local variables have changed.
        if (d.ShowModal() == paramdialog::kPrekini) return;
        geslo = std::move(geslo).toUpper();  // in place: no copy of the clear text is left behind
        potrditev = std::move(potrditev).toUpper();
        // Empty password fields keep the stored password: the data alone are saved.
        const bool typed = !geslo.trimmed().isEmpty() || !potrditev.trimmed().isEmpty();
        // The policy is checked only when something was typed in either password field; otherwise
        // an untouched password would be measured as an empty one and the data could not be saved
        // alone.
        const QString policy = typed ? check_new_password(before.Naziv, geslo, ParamGesla) : QString();
        // The Windows user is measured trimmed and in upper case, the same form in which it is
        // stored below, so the length check applies to what is really written.
        UserColumns columns{win_user.trimmed().toUpper(), ime, priimek, gsm, email, {}, {}};
        // The first failed check reports its message and the loop shows the dialog again with the
        // entered values; later checks wait until the earlier ones pass. Filling only the
        // confirmation is caught here too, as it differs from the empty password.
        if (typed && geslo.trimmed() != potrditev.trimmed())
            d.javi_napako(QStringLiteral("Vnos gesla in potrditev gesla se razlikujeta!"), &potrditev);
        else if (typed && password_blanks_at_ends(geslo))
            d.javi_napako(password_blanks_message(), &geslo);
        else if (!policy.isEmpty())
            d.javi_napako(policy, &geslo);
        else if (const QString long_data = user_columns_length_error(columns); !long_data.isEmpty())
            d.javi_napako(long_data, nullptr);
        else if (const QString bad_gsm = mobile_number_error(gsm); !bad_gsm.isEmpty())
            d.javi_napako(bad_gsm, &gsm);
        else if (const QString bad_email = email_address_error(email); !bad_email.isEmpty())
            d.javi_napako(bad_email, &email);
        else
            break;
    }
    d.close();

    user.Podatki.Ime = ime;
    user.Podatki.Priimek = priimek;
    user.Podatki.GSM = gsm;
    user.Podatki.EMail = email;
    user.Podatki.Neaktiven = neaktiven;
    user.Podatki.WinUser = win_user.trimmed().toUpper();
    // Testing the first field is enough: the loop ends only when both fields agree after trimming
    // or both are blank.
    const bool new_password = !geslo.trimmed().isEmpty();
    // Hash, date and the forced change belong to a new password and are written by SavePassword.
    // With empty password fields the record keeps its old values for them, including the forced
    // change, whatever the check box says.
    if (new_password) {
        user.Podatki.SprGeslo = geslo;
        user.Podatki.HashGeslo = password_hash(geslo);
        user.Podatki.DatSprGesla = QDateTime::currentDateTime();
        user.Podatki.ObvSprGesla = obvezno;
    }
    Unit unit;
    bool ok = unit.open() && SaveUserData(connection_name(), user);
    if (ok && new_password) ok = SavePassword(connection_name(), user);
    if (!unit.finish(ok)) {
        show_error(QString::fromUtf8(kNotSaved));
        // The copy also holds the password typed earlier in this window, which the database could
        // not return.
        user.Podatki = before;
        KreirajMemTabele(ux, {.disable_controls = true, .own_progress = true});
        return;
    }
    // Row colours are computed from the record at paint time, so a change of Neaktiven or SprGeslo
    // needs a repaint but no change of the table.
    if (grid_) grid_->viewport()->update();
    // Offered only after the commit, so a mail can't announce a password that was rolled back.
    if (new_password && !user.Podatki.EMail.trimmed().isEmpty()) actPosljiEmailExecute();
    // Of the fields edited here only the Windows user is a column of the grid table, so its row is
    // rebuilt just when that value changed.
    if (buf.users[static_cast<std::size_t>(ux)].Podatki.WinUser != before.WinUser)
        KreirajMemTabele(ux, {.disable_controls = true, .own_progress = true});
}

// Replaces the rights of one user with the stored rights of another. The target's personal data
// and password stay as they are.
void Tvf_skupna_gesla_v3::CopyUserRights() {
    if (!command_allowed()) return;
    QString current_name;
    const int current = CurrentUser(&current_name);
    if (current == 0) return;
    QStringList names;
    // The names come from the index and not from the user list, so the empty record at position 0
    // isn't offered.
    for (const auto& [n, pos] : buf.index) names << n;
    std::sort(names.begin(), names.end());
    const QStringList items = QStringList{QStringLiteral("(uporabnik ni izbran)")} + names;
    // Entry 0 of the lists means "nobody chosen", so list numbers are one higher than positions in
    // names. With names A and B and B focused, indexOf gives 1 and the preselected entry is 2;
    // names.at(2 - 1) is B again.
    int from = static_cast<int>(names.indexOf(current_name)) + 1;
    int to = 0;
    paramdialog::TForm_ekran d(this, QStringLiteral("Kopiranje pravic Uporabnika"));
    d.dodaj_text(QStringLiteral("Kopiranje vseh nastavljenih pravic Uporabnika"));
    d.dodaj_text(QStringLiteral("za vse Programe in Podjetja na drugega Uporabnika."));
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("-"));
    d.dodaj_text(QString());
    d.dodaj_text(QString());
    d.add_combobox(QStringLiteral("Kopiram pravice iz Uporabnika"), items, from, from, false, false, true, {}, true);
    d.dodaj_text(QString());
    d.add_combobox(QStringLiteral("Kopiram pravice na Uporabnika"), items, to, 0, true, false, true, {}, true);
    d.dodaj_text(QString());
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return;
        if (from < 1)
            d.javi_napako(QStringLiteral("Nastavi kopiranje od Uporabnika!"), &from);
        else if (to < 1)
            d.javi_napako(QStringLiteral("Nastavi kopiranje na Uporabnika!"), &to);
        else if (from == to)
            d.javi_napako(QStringLiteral("Prvi uporabnik je enak drugemu!"), &to);
        else
            break;
    }
    d.close();
    const QString source = names.at(from - 1);
    const QString target = names.at(to - 1);
    const int tx = buf.position_of(target);
    if (source.trimmed().isEmpty() || tx == 0) return;
    // Starts from a copy of the target, to keep its personal data, and empties all four rights
    // lists. ReadUserRights adds to what it finds, so without this the result would be a mixture
    // of both users' rights.
    RecUporabnik rec = buf.users[static_cast<std::size_t>(tx)];
    rec.Programi.clear();
    rec.ProgPravice.clear();
    rec.FirmaProg.clear();
    rec.PrepovedFirma.clear();
    Unit unit;
    // The source is read from the database and not taken from the buffer, because the buffer holds
    // trimmed and shortened texts that would be saved over the full ones. Reading and writing
    // share the unit.
    bool ok = unit.open() && ReadUserRights(connection_name(), source, rec);
    if (ok) ok = SaveUserRights(connection_name(), rec);
    if (!unit.finish(ok)) {
        show_error(QString::fromUtf8(kNotSaved));
        restore_user(tx, target);
        return;
    }
    // The buffer takes the new rights only after the commit.
    buf.users[static_cast<std::size_t>(tx)] = std::move(rec);
    KreirajMemTabele(tx, {.disable_controls = true, .own_progress = true});
}

void Tvf_skupna_gesla_v3::DeleteUser() {
    if (!command_allowed()) return;
    QString name;
    const int ux = CurrentUser(&name);
    if (ux == 0) return;
    paramdialog::TForm_ekran d(this, QStringLiteral("Brisanje vseh pravic Uporabnika"));
    d.dodaj_text(QStringLiteral("Brisanje vseh pravic Uporabnika (vsa podjetja, vsi programi)."));
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("-"));
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("Brisal bom Uporabnika: ") + name);
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("Pravice za Uporabnika: ") + name);
    if (d.ShowModal() == paramdialog::kPrekini) return;
    d.close();
    // No Unit is needed here: DeleteUserV3 removes the user row and the rights rows in one
    // transaction of its own.
    if (!DeleteUserV3(connection_name(), name)) {
        show_error(QString::fromUtf8(kNotSaved));
        return;
    }
    // The position is filled with a placeholder and not erased. Erasing position 5 would shift
    // user 6 to 5, and the index and the UX values in the grid would then point to the wrong
    // users.
    buf.users[static_cast<std::size_t>(ux)] = deleted_user_record();
    buf.index.erase(name);
    if (mt_) {
        const int ix_ux = column_of(QStringLiteral("UX"));
        // The change list has one entry for each row of the table, in table order; an empty entry
        // removes the row, the others keep theirs.
        std::vector<std::optional<db::Row>> visible;
        for (const db::Row& r : mt_->rows()) {
            if (r[static_cast<std::size_t>(ix_ux)].toInt() == ux)
                visible.emplace_back(std::nullopt);
            else
                visible.emplace_back(r);
        }
        mt_->apply_changes(std::move(visible), {});
        reload_grid();
    }
}

// Checks every user in the grid table and deletes those without a rights row, all in one
// transaction: an error at any user undoes the earlier deletions. Afterwards everything is read
// again, whether the work was stored or not.
void Tvf_skupna_gesla_v3::actBrisanjeUporabnikovBrezExecute() {
    if (!ask_confirmation(QString::fromUtf8("Ali zares lahko pobrišem vse uporabnike brez nastavljenih pravic?"), {},
                          false))
        return;
    if (grid_) grid_->setEnabled(false);
    TSplash progress;
    progress.Init(QStringLiteral("Trenutek..."));
    progress.SetText(QStringLiteral("Brisanje uporabnikov brez pravic..."), true);
    const int ix_user = column_of(QStringLiteral("UPORABNIK"));
    QStringList candidates;
    if (mt_)
        for (const db::Row& r : mt_->rows()) candidates << r[static_cast<std::size_t>(ix_user)].toString().trimmed();
    Unit unit;
    bool ok = unit.open();
    for (const QString& name : candidates) {
        if (!ok) break;
        if (name.isEmpty() || name == QLatin1String(kDeletedUserName)) continue;
        // user_has_rights_v3 returns false both for "no rights" and for an error. The separate
        // flag tells them apart; without it a user whose rights couldn't be read would be deleted.
        bool read = false;
        const bool has = user_has_rights_v3(connection_name(), name, &read);
        ok = read;
        if (ok && !has) ok = DeleteUserV3(connection_name(), name);
    }
    if (!unit.finish(ok)) show_error(QString::fromUtf8(kNotSaved));
    // The users as stored, after the deletion or its rollback.
    std::map<QString, QString> passwords;
    // Reading again discards the user list, and with it the typed passwords, which exist only in
    // memory. They are carried over by name, because positions are numbered anew and may differ.
    for (const RecUporabnik& u : buf.users)
        if (!u.Podatki.SprGeslo.isEmpty()) passwords[u.Podatki.Naziv] = u.Podatki.SprGeslo;
    read_everything(progress);
    for (RecUporabnik& u : buf.users)
        if (auto it = passwords.find(u.Podatki.Naziv); it != passwords.end()) u.Podatki.SprGeslo = it->second;
    progress.SetText(QStringLiteral("Priprava preglednice..."), true);
    if (mt_) mt_->empty_table();
    // Position 0 asks for the whole table; single rows can't be matched, since the new UX values
    // no longer agree with the old rows.
    KreirajMemTabele(0, {.disable_controls = true});
    NapolniCxGride();
    if (grid_) grid_->setEnabled(true);
    progress.Done();
}

// Prepares a mail to the focused user and opens it in the mail form. It is started by its own
// command and also by EditUserData after a new password.
void Tvf_skupna_gesla_v3::actPosljiEmailExecute() {
    if (!command_allowed()) return;
    QString name;
    const int ux = CurrentUser(&name);
    if (ux == 0) return;
    const RecUporabnik& rec = buf.users[static_cast<std::size_t>(ux)];
    if (rec.Podatki.EMail.trimmed().isEmpty()) {
        show_warning(QStringLiteral("Uporabnik ") + name + QStringLiteral(" nima nastavljenega E-Naslova!"));
        return;
    }
    // Tells the choice dialog whether an individual right was edited in this window; program
    // rights and forbidden companies don't count.
    const bool changed = std::any_of(rec.FirmaProg.begin(), rec.FirmaProg.end(),
                                     [](const TUporabnikFirmaProg& r) { return r.SpremembaPravic; });
    const RecUporabnikFirmeProgrami user = mail_user_of(rec.Podatki);
    UserMailChoice choice;
    if (!ask_user_mail_choice(this, user, changed, choice)) return;
    std::vector<RightRow> rows;
    QStringList programs;
    if (choice.rights) {
        // The record in memory lacks individual rights of companies missing from the company list.
        // A copy is completed from the database for the mail, and the buffer itself stays
        // unchanged.
        RecUporabnik full = rec;
        ReadUserRights(connection_name(), name, full);
        programs = full.Programi;
        for (const TUporabnikFirmaProg& r : full.FirmaProg) {
            RightRow row;
            row.firma = r.Firma;
            row.naziv = name;
            row.ime_programa = r.ImeProg;
            const auto it = buf.firme.find(r.Firma);
            // A company that is no longer in the list keeps its number in the mail row and has no
            // name.
            if (it != buf.firme.end()) row.firma_naziv = it->second;
            rows.push_back(std::move(row));
        }
    }
    SendEmailRequest request;
    request.subject = QString::fromUtf8(kUserMailSubject);
    request.recipient = rec.Podatki.EMail;
    request.text = user_mail_text(user, choice, rows, programs);
    show_send_email_form(request);
}

}  // namespace zeter
