// Adding users, their data and passwords, and mailing a user his data.
#include "users/admin/user_mail.h"
#include "users/entry/menu_rights_choice.h"
#include "users/admin/vp_skupna_gesla.h"

#include "core/crypto/password_scramble.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/mail_compose.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/multisif/multi_sif_result.h"
#include "users/password_wipe.h"
#include "users/store/rights_store.h"

#include <QPlainTextEdit>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QDate>

#include <vector>

namespace zeter {

// Trims each line and drops the blank ones: " A ", "" and "B" give "A\r\nB". A memo of blank lines
// alone gives an empty text, which new_user_error refuses.
QString Tvf_skupna_gesla::joined_lines(const QStringList& lines) {
    QStringList kept;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty()) kept << line.trimmed();
    return kept.join(QStringLiteral("\r\n"));
}

// Turns the lowest and highest picked company number into positions in the matrix's company list.
// The span may also hold companies that were not picked, so grant_new_user_rights still asks the
// picker about each one. False when no usable span results.
bool Tvf_skupna_gesla::picker_range(TvMultiSifResult& picker, int& first, int& last) const {
    picker.NastaviKatereSifre(false);
    first = m.FindCompany(picker.MinIntSifra(), 1);
    last = m.FindCompany(picker.MaxIntSifra(), 1);
    return first >= 1 && last >= first;
}

// Stores the password that already stands in the matrix, so SprGeslo, ObvSprGesla and DatSprGesla
// must be set before the call. The name must match the one at that index; otherwise nothing is
// written, which keeps a shifted index from changing another user's password.
bool Tvf_skupna_gesla::SavePassword(int user, const QString& name) {
    if (user < 1 || user > m.MaxUsers()) return false;
    RecUporabnikFirmeProgrami& u = m.Users[static_cast<std::size_t>(user)];
    if (u.Naziv != name) return false;
    return set_user_password(m.connection_name(), u.Naziv, u.SprGeslo, u.ObvSprGesla, u.DatSprGesla, u.WinUser);
}

// The entry of the form "Dodajanje novega Uporabnika".
struct Tvf_skupna_gesla::NewUser {
    // The form is bound to these members by reference and fills them while it is shown, so the
    // object must stay in place and outlive the form.
    QString naziv, ime, priimek, gsm, email, win_user, geslo, potrditev;
    bool obvezno = false;
    QStringList menuji_lines;
    bool vsi_programi = false;
    bool vsa_podjetja = false;
    TvMultiSifResult podjetja;
    // One heap bool per checkbox: its address stays the same while the vector grows, and a
    // std::vector<bool> could not hand out a bool& at all.
    std::vector<std::unique_ptr<bool>> program_values;  // by program index - 1
    std::vector<QCheckBox*> program_boxes;
    QWidget* picker = nullptr;
    // Read back from the form.
    QString menuji;
    // Sized MaxBufProgrami() + 1, with slot 0 unused, so that it is indexed by the same p as
    // BufProgrami.
    std::vector<bool> ticked;  // by program index
    // Positions, not company numbers or program codes. A first_program of 0 means that no program
    // is ticked.
    int first_company = 0, last_company = 0, first_program = 0, last_program = 0;
    bool companies_ok = false;
};

// Called once before the form is first shown; a rejected entry shows the same form again. The two
// handlers keep a reference to u and run later, on clicks, when program_boxes and picker have been
// filled.
void Tvf_skupna_gesla::build_new_user_form(paramdialog::TForm_ekran& d, NewUser& u) {
    d.dodaj_stran(QStringLiteral("Podatki Uporabnika"));
    d.dodaj_text(QStringLiteral("Po potrditvi bom dodal novega uporabnika in mu dodelil pravice"));
    d.dodaj_text(QStringLiteral("do programov in podjetij kot jih boste izbrali na spodnjih zavihkih."));
    d.dodaj_text(QString());
    d.dodaj_text(QString());
    d.add_edit(QStringLiteral("Naziv novega uporabnika"), u.naziv, QString());
    d.dodaj_text(QStringLiteral("Podatki uporabnika"), 0, 0, true);
    d.add_edit(QStringLiteral("Ime uporabnika"), u.ime, QString());
    d.add_edit(QStringLiteral("Priimek uporabnika"), u.priimek, QString());
    d.add_edit(QString::fromUtf8("Mobilna številka"), u.gsm, QString());
    d.add_edit(QStringLiteral("Elektronski naslov"), u.email, QString());
    d.dodaj_text(QString::fromUtf8("Windows uporabniško ime za avtomatsko prijavo"), 0, 0, true);
    d.add_edit(QStringLiteral("Windows ime uporabnika"), u.win_user, QString());
    d.dodaj_text(QStringLiteral("Nastavitev gesla uporabnika"), 0, 0, true);
    d.add_password(QStringLiteral("Geslo uporabnika"), u.geslo, QString());
    d.add_password(QStringLiteral("Potrditev gesla"), u.potrditev, QString());
    d.add_checkbox(QStringLiteral("Obvezno spreminjanje gesla"), u.obvezno, false);
    d.dodaj_text(QStringLiteral("Nastavitev pravic uporabnika"), 0, 0, true);
    d.add_memo(QStringLiteral("Menuji"), u.menuji_lines, 400, false, 0, 60, false, false, menu_rights_f1());
    // zadnji_dodal is the control added last, so this has to follow add_memo directly.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(d.zadnji_dodal))
        memo->setPlaceholderText(QString::fromUtf8("F1 - izbira pravic"));

    d.dodaj_stran(QStringLiteral("Dodelim pravice do Programov za Podjetja"));
    d.dodaj_text(QStringLiteral("Nastavitev programov, za katere veljajo nastavljene pravice"), 0, 0, true);
    d.add_checkbox(QStringLiteral("Nastavitev pravic za vse programe"), u.vsi_programi, false, false, true, {}, false,
                   false, 0, false, [&u](QObject* sender) {
                       // Copies the state of this box to the program boxes, both when it is ticked
                       // and when it is cleared. They can still be changed one by one afterwards,
                       // and read_new_user_entry goes by the single boxes, not by vsi_programi.
                       const bool on = static_cast<QCheckBox*>(sender)->isChecked();
                       for (QCheckBox* b : u.program_boxes) b->setChecked(on);
                   });
    for (int p = 1; p <= m.MaxBufProgrami(); ++p) {
        u.program_values.push_back(std::make_unique<bool>(false));
        d.add_checkbox(QStringLiteral("Nastavitev pravic za program ") + m.BufProgrami[p], *u.program_values.back(),
                       false);
        u.program_boxes.push_back(qobject_cast<QCheckBox*>(d.zadnji_dodal));
    }
    d.dodaj_text(QStringLiteral("Nastavitev podjetij, za katera veljajo nastavljene pravice"), 0, 0, true);
    d.add_checkbox(QStringLiteral("Nastavitev pravic za vsa podjetja"), u.vsa_podjetja, false, false, true, {}, false,
                   false, 0, false, [&u](QObject* sender) {
                       // With all companies chosen the picker is of no use: read_new_user_entry
                       // then takes the whole list and ignores what was picked.
                       if (u.picker) u.picker->setEnabled(!static_cast<QCheckBox*>(sender)->isChecked());
                   });
    u.podjetja.Tip = mstVec;
    d.add_multisif(QStringLiteral("Izbira podjetij (F1)"), QStringLiteral("ZAVIZ"), u.podjetja, false, true, 0, {},
                   {QStringLiteral("SIFRA"), QStringLiteral("NAZIV")},
                   {QStringLiteral("Podjetje"), QStringLiteral("Naziv podjetja")}, {}, false, m.connection_name());
    u.picker = d.zadnji_dodal;
}

// Works out the derived members from the raw entry. It runs after each confirmation of the form,
// so it sets them afresh instead of adding to what an earlier, rejected attempt left.
void Tvf_skupna_gesla::read_new_user_entry(NewUser& u) {
    u.menuji = joined_lines(u.menuji_lines);
    u.naziv = u.naziv.toUpper();
    u.geslo = std::move(u.geslo).toUpper();  // in place: no copy of the clear text is left behind
    u.potrditev = std::move(u.potrditev).toUpper();
    u.ticked.assign(static_cast<std::size_t>(m.MaxBufProgrami()) + 1, false);
    // Programs 2 and 5 ticked give first 2 and last 5. Programs 3 and 4 lie inside the span, so
    // users of the span must also look at ticked.
    u.first_program = u.last_program = 0;
    for (int p = 1; p <= m.MaxBufProgrami(); ++p) {
        // program_values counts from 0 and programs from 1: program 1 is element 0.
        u.ticked[static_cast<std::size_t>(p)] = *u.program_values[static_cast<std::size_t>(p - 1)];
        if (!u.ticked[static_cast<std::size_t>(p)]) continue;
        if (u.first_program == 0) u.first_program = p;
        u.last_program = p;
    }
    if (u.vsa_podjetja) {
        u.first_company = 1;
        u.last_company = m.MaxBufFirme();
        // An empty company list gives last_company 0, which is refused just like an empty choice
        // in the picker.
        u.companies_ok = u.last_company >= 1;
    } else {
        u.companies_ok = picker_range(u.podjetja, u.first_company, u.last_company);
    }
}

// Gives the message of the first test that fails, or an empty text when the entry may be stored.
// field receives the address of the bound member at fault, by which the form is told where the
// error is; it is null when no single entry is to blame. read_new_user_entry must have run first.
QString Tvf_skupna_gesla::new_user_error(const NewUser& u, const void*& field) const {
    const int existing = m.FindUser(u.naziv, 0);
    const QString policy = check_new_password(u.naziv, u.geslo, ParamGesla);
    const auto fault = [&field](const QString& text, const void* in) {
        field = in;
        return text;
    };
    if (u.naziv.trimmed().isEmpty()) return fault(QStringLiteral("Vnesi naziv novega uporabnika!"), &u.naziv);
    if (existing > 0) return fault(QString::fromUtf8("Uporabnik s tem imenom že obstaja!"), &u.naziv);
    if (const QString too_long = user_name_length_error(u.naziv); !too_long.isEmpty()) return fault(too_long, &u.naziv);
    if (u.geslo.trimmed().isEmpty()) return fault(QStringLiteral("Nastavi geslo uporabnika!"), &u.geslo);
    if (password_blanks_at_ends(u.geslo)) return fault(password_blanks_message(), &u.geslo);
    // Compared without outer blanks, so "ABC" and a confirmation "ABC " count as equal.
    if (u.geslo.trimmed() != u.potrditev.trimmed())
        return fault(QStringLiteral("Vnos gesla in potrditev gesla se razlikujeta!"), &u.potrditev);
    if (!policy.isEmpty()) return fault(policy, &u.geslo);
    // The tests look at the joined text, but the error names menuji_lines, because that is the
    // member the form knows.
    if (u.menuji.isEmpty()) return fault(QStringLiteral("Vnesi pravice (Menuji)!"), &u.menuji_lines);
    if (const QString long_menus = menus_length_error(u.menuji); !long_menus.isEmpty())
        return fault(long_menus, &u.menuji_lines);
    if (!u.companies_ok) return fault(QStringLiteral("Nastavi podjetja za nastavitev pravic!"), nullptr);
    if (u.first_program == 0) return fault(QStringLiteral("Nastavi programe za nastavitev pravic!"), nullptr);
    if (const QString bad_gsm = mobile_number_error(u.gsm); !bad_gsm.isEmpty()) return fault(bad_gsm, &u.gsm);
    if (const QString bad_email = email_address_error(u.email); !bad_email.isEmpty()) return fault(bad_email, &u.email);
    // The last test gives its own text back, empty when the columns fit. The Windows name is
    // measured trimmed and in upper case, as it will be stored.
    return fault(user_columns_length_error(UserColumns{u.win_user.trimmed().toUpper(), u.ime, u.priimek, u.gsm, u.email, {}, {}}),
                 nullptr);
}

// The user with his data and password, in the store and the matrix; his index.
int Tvf_skupna_gesla::store_new_user_record(const NewUser& entry, Change& change) {
    RecUporabnikFirmeProgrami u;
    u.Naziv = entry.naziv;
    u.Ime = entry.ime;
    u.Priimek = entry.priimek;
    u.GSM = entry.gsm;
    u.EMail = entry.email;
    u.WinUser = entry.win_user.trimmed().toUpper();
    // The new user goes to the end, so MaxUsers() read afterwards is his index. Adding may move
    // the whole vector: a reference into m.Users taken before this line must not be used after it.
    m.Users.push_back(u);
    const int ux = m.MaxUsers();
    const QString conn = m.connection_name();
    // Leftovers of an earlier user of this name go first.
    change.step(change.ok() && delete_user(conn, entry.naziv));
    // The last two values, forced password change and inactive, stay false here. The choice in
    // obvezno reaches the store through SavePassword further down.
    UserColumns data{u.WinUser, entry.ime, entry.priimek, entry.gsm, entry.email, {}, {}};
    change.step(change.ok() && write_user_data(conn, entry.naziv, data));
    RecUporabnikFirmeProgrami& nu = m.Users[static_cast<std::size_t>(ux)];
    // SavePassword reads these fields from the matrix, so they are filled before it is called.
    nu.SprGeslo = entry.geslo;
    nu.HashGeslo = password_hash(entry.geslo);
    nu.ObvSprGesla = entry.obvezno;
    nu.DatSprGesla = QDate::currentDate();
    change.step(change.ok() && SavePassword(ux, entry.naziv));
    // Has to come before grant_new_user_rights, which indexes this user's Firme by company and
    // writes into the program entries found there.
    m.BuildUserMatrix(ux, 0);
    return ux;
}

// The menus on every chosen program of every chosen company; true when any was written.
bool Tvf_skupna_gesla::grant_new_user_rights(NewUser& u, int ux, Change& change, TSplash& splash) {
    const QString conn = m.connection_name();
    RecUporabnikFirmeProgrami& nu = m.Users[static_cast<std::size_t>(ux)];
    bool any = false;
    // Both loops also end on change.ok(), so after a failed write no further company or program is
    // tried.
    for (int f = u.first_company; change.ok() && f <= u.last_company; ++f) {
        // Progress counts within the span: with companies 3 to 5 it shows 1, 2 and 3 of 3.
        splash.SetProgress(f - u.first_company + 1, u.last_company - u.first_company + 1);
        const int number = m.BufFirme[static_cast<std::size_t>(f)].Sifra;
        // Skips the companies that merely lie between the picked ones: with 2 and 5 picked, 3 and
        // 4 stop here.
        if (!u.vsa_podjetja && !u.podjetja.OkKatereSifre(number, false, false)) continue;
        for (int p = u.first_program; change.ok() && p <= u.last_program; ++p) {
            if (!u.ticked[static_cast<std::size_t>(p)]) continue;
            RightColumns columns;
            columns.menuji = u.menuji;
            if (!change.step(write_right(conn, u.naziv, number, m.BufProgrami[p], columns))) break;
            // Keeps the matrix in step with the store. KreirajMemTabele makes a row only for a
            // company where some entry has UporabnikObstaja set, so without this flag the new
            // rights would not show in the grid.
            for (RecUporabnikProgram& e : nu.Firme[static_cast<std::size_t>(f)].Programi)
                if (e.ImeProg == m.BufProgrami[p]) {
                    e.Menuji = u.menuji;
                    e.UporabnikObstaja = true;
                }
            any = true;
        }
    }
    return any;
}

// Asks until the entry is valid or cancelled, then stores the user, his password and his rights as
// one Change, and finally offers the mail. Cancelling leaves both store and matrix as they were.
void Tvf_skupna_gesla::AddUser() {
    if (!command_allowed()) return;
    NewUser u;
    // u and wipe are declared before the form, so the form bound to these texts is destroyed
    // first.
    const WipeOnExit wipe{&u.geslo, &u.potrditev};
    paramdialog::TForm_ekran d(this, QStringLiteral("Dodajanje novega Uporabnika"));
    build_new_user_form(d, u);
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return;
        read_new_user_entry(u);
        const void* field = nullptr;
        const QString error = new_user_error(u, field);
        if (error.isEmpty()) break;
        d.javi_napako(error, field);
    }
    d.close();

    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."));
    splash.SetText(QStringLiteral("Dodajanje uporabnika ") + u.naziv + QStringLiteral("..."), true);
    // Begun only after the form is done, so no transaction stays open while someone types. It also
    // copies the matrix before the new user is added, and that copy takes him out again if a step
    // fails.
    Change change(*this);
    const int ux = store_new_user_record(u, change);
    // Starting values only: KreirajMemTabele moves both to the last row it writes, so the focus
    // later lands on the last company granted.
    MemFx = u.first_company;
    MemUx = ux;
    const bool any = grant_new_user_rights(u, ux, change, splash);
    // The grid is held back while the change is open. This call alters the memory table and marks
    // the grid stale; finish() then reloads it.
    if (change.ok()) KreirajMemTabele(ux, ux, 0, 0, {});
    splash.Done();
    if (!change.finish()) return;
    if (any) {
        // Needs the grid already reloaded by finish(). If the user's row is not found, the focus
        // stays on the first data row.
        focus_row(0, 0);
        focus_row(MemFx, MemUx);
    }
    if (!m.Users[static_cast<std::size_t>(ux)].EMail.trimmed().isEmpty()) actPosljiEmailExecute();
}

// Edits copies of the focused user's data, checks them in a loop, and then writes the data and, if
// one was typed, the new password as one Change. Leaving both password fields blank keeps the
// present password.
void Tvf_skupna_gesla::EditUserData() {
    if (!command_allowed()) return;
    const FocusedCell cell = GetFocusedCell();
    if (cell.user == 0) return;
    RecUporabnikFirmeProgrami& user = m.Users[static_cast<std::size_t>(cell.user)];
    // Kept as a copy because user.WinUser is overwritten below and the two are compared at the
    // end.
    const QString old_win_user = user.WinUser;
    // The form writes into these copies, so cancelling leaves the matrix untouched.
    QString ime = user.Ime, priimek = user.Priimek, gsm = user.GSM, email = user.EMail, win_user = user.WinUser;
    bool neaktiven = user.Neaktiven;
    bool obvezno = user.ObvSprGesla;
    QString geslo, potrditev;
    const WipeOnExit wipe{&geslo, &potrditev};

    paramdialog::TForm_ekran d(this, QStringLiteral("Nastavitev podatkov izbranega Uporabnika"));
    d.dodaj_text(QString());
    d.dodaj_text(QString::fromUtf8("Uporabniško ime: ") + user.Naziv);
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("Podatki uporabnika"), 0, 0, true);
    d.add_edit(QStringLiteral("Ime uporabnika"), ime, ime);
    d.add_edit(QStringLiteral("Priimek uporabnika"), priimek, priimek);
    d.add_edit(QString::fromUtf8("Mobilna številka"), gsm, gsm);
    d.add_edit(QStringLiteral("Elektronski naslov"), email, email);
    d.add_checkbox(QStringLiteral("Uporabnik je Neaktiven"), neaktiven, neaktiven);
    d.dodaj_text(QString::fromUtf8("Windows uporabniško ime za avtomatsko prijavo"), 0, 0, true);
    d.add_edit(QStringLiteral("Windows uporabnik"), win_user, win_user);
    d.dodaj_text(QStringLiteral("Nastavitev gesla uporabnika"), 0, 0, true);
    d.add_password(QStringLiteral("Geslo uporabnika"), geslo, QString());
    d.add_password(QStringLiteral("Potrditev gesla"), potrditev, QString());
    d.add_checkbox(QStringLiteral("Obvezno spreminjanje gesla"), obvezno, obvezno);
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return;
        geslo = std::move(geslo).toUpper();  // in place: no copy of the clear text is left behind
        potrditev = std::move(potrditev).toUpper();
        // Text in either field counts as an attempt to change the password: a confirmation alone
        // is then reported as a mismatch instead of being ignored.
        const bool typed = !geslo.trimmed().isEmpty() || !potrditev.trimmed().isEmpty();
        const QString policy = typed ? check_new_password(user.Naziv, geslo, ParamGesla) : QString();
        if (typed && geslo.trimmed() != potrditev.trimmed()) {
            d.javi_napako(QStringLiteral("Vnos gesla in potrditev gesla se razlikujeta!"), &potrditev);
        } else if (typed && password_blanks_at_ends(geslo)) {
            d.javi_napako(password_blanks_message(), &geslo);
        } else if (!policy.isEmpty()) {
            d.javi_napako(policy, &geslo);
        } else if (const QString long_data = user_columns_length_error(
                       UserColumns{win_user.trimmed().toUpper(), ime, priimek, gsm, email, {}, {}});
                   !long_data.isEmpty()) {
            d.javi_napako(long_data, nullptr);
        } else if (const QString bad_gsm = mobile_number_error(gsm); !bad_gsm.isEmpty()) {
            d.javi_napako(bad_gsm, &gsm);
        } else if (const QString bad_email = email_address_error(email); !bad_email.isEmpty()) {
            d.javi_napako(bad_email, &email);
        } else {
            break;
        }
    }
    d.close();

    // Must stand before the assignments below: it copies the matrix with the old values, and
    // finish() puts that copy back when the write fails.
    Change change(*this);
    user.Ime = ime;
    user.Priimek = priimek;
    user.GSM = gsm;
    user.EMail = email;
    user.Neaktiven = neaktiven;
    user.ObvSprGesla = obvezno;
    user.WinUser = win_user.trimmed().toUpper();
    UserColumns data{user.WinUser, ime, priimek, gsm, email, obvezno, neaktiven};
    change.step(change.ok() && write_user_data(m.connection_name(), user.Naziv, data));
    // After the loop a password that is not blank has passed the checks above.
    const bool new_password = !geslo.trimmed().isEmpty();
    // The password fields are touched only when the data were written. SavePassword takes them
    // from the matrix, so they are set first.
    if (new_password && change.ok()) {
        user.SprGeslo = geslo;
        user.HashGeslo = password_hash(geslo);
        user.DatSprGesla = QDate::currentDate();
        change.step(SavePassword(cell.user, user.Naziv));
    }
    // On failure m.Users has been replaced by the saved copy and the reference user is no longer
    // valid, so nothing may use it after this return.
    if (!change.finish()) return;
    // Neaktiven and SprGeslo decide the cell colours but are not in the memory table, so a repaint
    // is enough to show them.
    if (grid_) grid_->viewport()->update();
    if (new_password && !user.EMail.trimmed().isEmpty()) actPosljiEmailExecute();
    // Of the data edited here only the Windows name has a column in the grid, so the rows are made
    // again just for that.
    if (m.Users[static_cast<std::size_t>(cell.user)].WinUser != old_win_user)
        KreirajMemTabele(cell.user, cell.user, 0, 0, {.disable_controls = true, .own_progress = true});
}

// Offers the mail for the user of the focused cell; AddUser and EditUserData rely on this and call
// it with the focus on their user. The rights come from the store, while the name, data and
// password come from the matrix.
void Tvf_skupna_gesla::actPosljiEmailExecute() {
    if (!command_allowed()) return;
    const FocusedCell cell = GetFocusedCell();
    if (cell.user == 0) return;
    const RecUporabnikFirmeProgrami& user = m.Users[static_cast<std::size_t>(cell.user)];
    if (user.EMail.trimmed().isEmpty()) {
        show_warning(QStringLiteral("Uporabnik ") + user.Naziv + QStringLiteral(" nima nastavljenega E-Naslova!"));
        return;
    }
    bool changed = false;
    // One changed entry in any company is enough to have the rights box ticked at the start.
    for (const RecUporabnikFirma& f : user.Firme)
        for (const RecUporabnikProgram& e : f.Programi)
            if (e.SpremembaPravic) changed = true;

    UserMailChoice choice;
    if (!ask_user_mail_choice(this, user, changed, choice)) return;
    const bool rights = choice.rights;
    std::vector<RightRow> rows;
    if (rights) {
        // A failed read ends the command, so no mail goes out with a rights list that is empty by
        // mistake.
        bool ok = false;
        rows = read_user_rights_with_companies(m.connection_name(), user.Naziv, &ok);
        if (!ok) return;
    }
    SendEmailRequest request;
    request.subject = QString::fromUtf8(kUserMailSubject);
    request.recipient = user.EMail;
    request.text = user_mail_text(user, choice, rows);
    show_send_email_form(request);
}

}  // namespace zeter
