// Editing, adding, deleting and copying rights.
#include "users/entry/menu_rights_choice.h"
#include "users/admin/vp_skupna_gesla.h"

#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/report_object.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/multisif/multi_sif_result.h"
#include "users/password_wipe.h"
#include "users/store/rights_store.h"
#include "users/entry/vp_skupna_gesla_vnos.h"
#include "users/help/help_lists.h"

#include <QPlainTextEdit>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QTreeView>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zeter {

namespace {

// The width of 3 is a minimum with leading zeros, so company 7 reads "007" and 1234 stays "1234".
QString three_digits(int number) { return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')); }


// The delete mode in progress, back to none however the command ends.
class DeleteMode {
public:
    // The slot is held by reference, so the variable passed in must outlive this object; here it
    // is a member of the window. The viewport is repainted after the slot changes, so whatever is
    // painted from it follows the mode. A null view is allowed.
    DeleteMode(int& slot, int mode, QAbstractItemView* view) : slot_(slot), view_(view) {
        slot_ = mode;
        if (view_) view_->viewport()->update();
    }
    // Runs on each way out of the command, including a cancelled dialog and a failed change, so no
    // return has to reset the mode itself.
    ~DeleteMode() {
        slot_ = 0;
        if (view_) view_->viewport()->update();
    }

private:
    int& slot_;
    QAbstractItemView* view_;
};

// The in-memory form of a stored row, used by the copy commands to put into the matrix exactly
// what they have just written to the store. It must carry the same four columns as all_columns, or
// the grid would differ from the store.
RecUporabnikProgram entry_of_row(const RightRow& row) {
    RecUporabnikProgram e;
    e.ImeProg = row.ime_programa;
    e.Menuji = row.menuji;
    e.Opombe = row.opombe;
    e.SifraSqlStavka = row.sifra_sql_stavka;
    e.DovoljeniIzpisi = row.dovoljeni_izpisi;
    return e;
}

// Takes over the allowed printouts too. CopyProgramRights fills its columns by hand instead,
// because it leaves them out.
RightColumns all_columns(const RightRow& row) {
    RightColumns c;
    c.menuji = row.menuji;
    c.opombe = row.opombe;
    c.sifra_sql_stavka = row.sifra_sql_stavka;
    c.dovoljeni_izpisi = row.dovoljeni_izpisi;
    return c;
}

}  // namespace

// ---- F3 -------------------------------------------------------------------------------

void Tvf_skupna_gesla::EditUserRights() {
    // The checks run before anything is opened or changed, so a refused command returns with no
    // effect. The same opening is used by the other commands.
    if (!command_allowed()) return;
    const FocusedCell cell = GetFocusedCell();
    if (!cell.program_column) {
        show_warning(QStringLiteral("Za nastavitev pravic mora biti izbrana celica programa!"));
        return;
    }
    if (cell.user == 0 || cell.company > m.MaxBufFirme()) return;
    const RecUporabnikProgram entry = m.BeriUserProgramPraviceGeslo(cell.user, cell.company, cell.program);
    // Copied rather than referenced, so the number and name used after the modal form are those
    // the command started with.
    const RecFirme company = m.BufFirme[static_cast<std::size_t>(cell.company)];
    NovSistem = cell.program_code == QLatin1String("WYRN") || cell.program_code == QLatin1String("CUQY");
    // The list is built first for the program and then extended with the common entries. For the
    // two codes marked by NovSistem an empty entry follows at the end.
    build_help_list(cell.program_code);
    append_common_help();
    if (NovSistem) help_append({QString()});

    // Failing to open the company's database does not stop the editing: the form then gets an
    // empty name and OkBaza2 false.
    std::unique_ptr<db::Connection> baza2;
    const bool ok_baza2 = OpenCompanyDatabase(baza2, company.Sifra);
    QString menus, notes, printouts;
    int sql = 0;
    bool confirmed = false;
    {
        // The form lives only in this block. It is given the name of baza2, so it is destroyed
        // before the connection is closed below, and the confirmed values are copied out to the
        // locals while it still exists.
        Tvf_skupna_gesla_vnos form(this);
        form.ImeUser = cell.user_name;
        form.ImeProg = cell.program_code;
        form.Podjetje = company.Sifra;
        form.FirmaNaziv = company.Naziv;
        form.NovSistem = NovSistem;
        form.Baza2 = ok_baza2 ? baza2->name() : QString();
        form.OkBaza2 = ok_baza2;
        if (!entry.Menuji.isEmpty()) form.set_menuji_lines(text_lines(entry.Menuji));
        if (!entry.Opombe.isEmpty()) form.set_opombe_lines(text_lines(entry.Opombe));
        form.set_sql_stavek(entry.SifraSqlStavka);
        form.DovoljeniIzpisi = entry.DovoljeniIzpisi;
        // Preset to a value other than 0, so that leaving the form without it setting Izhod to 0
        // counts as a cancel.
        form.Izhod = -1;
        form.exec();
        if (form.Izhod == 0) {
            confirmed = true;
            menus = joined_lines(form.menuji_lines());
            notes = joined_lines(form.opombe_lines());
            sql = form.sql_stavek();
            printouts = form.DovoljeniIzpisi;
        }
    }
    CloseConnection(baza2);
    if (!confirmed) return;

    Change change(*this);
    RightColumns columns;
    columns.menuji = menus;
    columns.opombe = notes;
    columns.sifra_sql_stavka = sql;
    columns.dovoljeni_izpisi = printouts;
    // The test of change.ok() comes first, so nothing is written when the change could not begin.
    // Menus may be empty here; unlike AddUserRights, this command does not demand them.
    change.step(change.ok() && write_right(m.connection_name(), cell.user_name, company.Sifra, cell.program_code, columns));
    if (change.ok()) {
        // Memory is touched only after the store has accepted the row. The positions are looked up
        // again from the company number and the program code, and the table is rebuilt for this
        // one user, company and program.
        const int fx = m.FindCompany(company.Sifra, 1);
        const int px = m.ProgramColumnIndex(cell.program_code);
        RecUporabnikProgram e;
        e.ImeProg = cell.program_code;
        e.Menuji = menus;
        e.Opombe = notes;
        e.SifraSqlStavka = sql;
        e.DovoljeniIzpisi = printouts;
        m.DodajPopraviProgram(cell.user, fx, e, true);
        KreirajMemTabele(cell.user, cell.user, fx, px, {.own_progress = true});
    }
    // Reached after a failed step as well, so the change is closed on both paths.
    change.finish();
}

// ---- Alt-F2 ---------------------------------------------------------------------------

void Tvf_skupna_gesla::AddUserRights() {
    if (!command_allowed()) return;
    const FocusedCell cell = GetFocusedCell();
    if (cell.user == 0) {
        show_warning(QStringLiteral("Uporabnik ni izbran (postavi se na celico uporabnika)!"));
        return;
    }
    // The fields of the form are tied to these variables and are read back after ShowModal. They
    // are declared before the form and so outlive it.
    QStringList menuji_lines;
    bool vsa_podjetja = false;
    bool vsi_programi = false;
    TvMultiSifResult podjetja;
    podjetja.Tip = mstVec;
    // Each flag has its own allocation because the form keeps hold of it: growing the vector moves
    // the pointers but not the flags. A std::vector<bool> could not serve, as its elements are not
    // real bool objects.
    std::vector<std::unique_ptr<bool>> program_values;
    std::vector<QCheckBox*> program_boxes;

    paramdialog::TForm_ekran d(this, QStringLiteral("Dodajanje pravic Uporabnika"));
    d.dodaj_text(QStringLiteral("Uporabnik: ") + cell.user_name);
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("-"));
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("Nastavitev pravic uporabnika"), 0, 0, true);
    d.add_memo(QStringLiteral("Menuji"), menuji_lines, 400, false, 0, 60, false, false, menu_rights_f1());
    // zadnji_dodal is the widget added last, so it has to be read straight after the call that
    // added it, before the next field replaces it.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(d.zadnji_dodal))
        memo->setPlaceholderText(QString::fromUtf8("F1 - izbira pravic"));
    d.dodaj_text(QStringLiteral("Nastavitev podjetij, za katera veljajo nastavljene pravice"), 0, 0, true);
    // Captured by reference in the checkbox handler below, because the picker is created only
    // after the checkbox. Until then it is null, which the handler tests.
    QWidget* picker = nullptr;
    d.add_checkbox(QStringLiteral("Nastavitev pravic za vsa podjetja"), vsa_podjetja, false, false, true, {}, false,
                   false, 0, false, [&picker](QObject* sender) {
                       if (picker) picker->setEnabled(!static_cast<QCheckBox*>(sender)->isChecked());
                   });
    d.add_multisif(QStringLiteral("Izbira podjetij (F1)"), QStringLiteral("ZAVIZ"), podjetja, false, true, 0, {},
                   users::kCompanyFields, users::kCompanyCaptions, {}, false, m.connection_name());
    picker = d.zadnji_dodal;
    d.dodaj_text(QStringLiteral("Nastavitev programov, za katere veljajo nastavljene pravice"), 0, 0, true);
    // This box only ticks or clears the program boxes; the result is read from those alone.
    // Ticking it and then clearing one program therefore leaves that program out. The list is
    // captured by reference since it is filled further down.
    d.add_checkbox(QStringLiteral("Nastavitev pravic za vse programe"), vsi_programi, false, false, true, {}, false,
                   false, 0, false, [&program_boxes](QObject* sender) {
                       const bool on = static_cast<QCheckBox*>(sender)->isChecked();
                       for (QCheckBox* b : program_boxes) b->setChecked(on);
                   });
    // Programs are numbered from 1 while program_values starts at 0, so program p has its flag at
    // p - 1. The loops below rely on this offset.
    for (int p = 1; p <= m.MaxBufProgrami(); ++p) {
        program_values.push_back(std::make_unique<bool>(false));
        d.add_checkbox(QStringLiteral("Nastavitev pravic za program ") + m.BufProgrami[p], *program_values.back(),
                       false);
        program_boxes.push_back(qobject_cast<QCheckBox*>(d.zadnji_dodal));
    }
    QString menus;
    int first_company = 0, last_company = 0, first_program = 0, last_program = 0;
    // The form is shown again with its values kept until they pass all checks or the user cancels.
    // Only the first failed check is reported in each round.
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return;
        menus = joined_lines(menuji_lines);
        // Cleared in each round, or a program chosen before a rejected attempt would still stretch
        // the range. With programs 2 and 5 ticked the range becomes 2 to 5, and programs 3 and 4
        // are skipped later by their own flags.
        first_program = last_program = 0;
        for (int p = 1; p <= m.MaxBufProgrami(); ++p)
            if (*program_values[static_cast<std::size_t>(p - 1)]) {
                if (first_program == 0) first_program = p;
                last_program = p;
            }
        bool companies_ok = true;
        // The bounds are positions in BufFirme, not company numbers. With all companies chosen the
        // range is the whole buffer, and an empty buffer is refused like an empty choice.
        if (vsa_podjetja) {
            first_company = 1;
            last_company = m.MaxBufFirme();
            companies_ok = last_company >= 1;
        } else {
            companies_ok = picker_range(podjetja, first_company, last_company);
        }
        if (menus.isEmpty())
            d.javi_napako(QStringLiteral("Vnesi pravice (Menuji)!"), &menuji_lines);
        else if (const QString long_menus = menus_length_error(menus); !long_menus.isEmpty())
            d.javi_napako(long_menus, &menuji_lines);
        else if (!companies_ok)
            d.javi_napako(QStringLiteral("Nastavi podjetja za nastavitev pravic!"), nullptr);
        else if (first_program == 0)
            d.javi_napako(QStringLiteral("Nastavi programe za nastavitev pravic!"), nullptr);
        else
            break;
    }
    d.close();

    // The cells left alone, with their menus.
    int r_firma = 0;
    QString r_naziv, r_program, r_pravice;
    std::unique_ptr<PForm> report = create_report_object();
    // The report may be absent; the rights are then added without a listing. Its columns are bound
    // to the addresses of the r_ variables, so each record is printed by filling those first and
    // then calling PrintRecord.
    if (report) {
        report->Init(0, false,
                     QString::fromUtf8("Poročilo o nenastavljenih že obstoječih pravicah uporabnika ") + cell.user_name,
                     QString(), 1, 0, 12, false);
        report->AddIntegerColumn(1, QStringLiteral("Podjetje"), 8, &r_firma, 0, nullptr, QString());
        report->AddTextColumn(1, QStringLiteral("Naziv podjetja"), 20, &r_naziv, 0, nullptr, QString());
        report->AddTextColumn(1, QStringLiteral("Program"), 10, &r_program, 0, nullptr, QString());
        report->AddTextColumn(1, QStringLiteral("Pravice"), 120, &r_pravice, 0, nullptr, QString());
    }
    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."));
    splash.SetText(QStringLiteral("Dodajanje pravic uporabnika ") + cell.user_name + QStringLiteral("..."), true);
    Change change(*this);
    RecUporabnikFirmeProgrami& user = m.Users[static_cast<std::size_t>(cell.user)];
    // The loop below indexes user.Firme by company position, so the matrix must have been built
    // before it starts.
    if (user.Firme.empty()) m.BuildUserMatrix(cell.user, 0);
    int written = 0, printed = 0;
    for (int f = first_company; change.ok() && f <= last_company; ++f) {
        // Counted over the range, not over the chosen companies: positions 3 to 7 run from 1 of 5
        // to 5 of 5, even when some are skipped.
        splash.SetProgress(f - first_company + 1, last_company - first_company + 1);
        const RecFirme& company = m.BufFirme[static_cast<std::size_t>(f)];
        // The range may include companies that were not picked, so each one is tested by number.
        // With all companies ticked the picker is ignored, whatever is left in it.
        if (!vsa_podjetja && !podjetja.OkKatereSifre(company.Sifra, false, false)) continue;
        for (int p = first_program; change.ok() && p <= last_program; ++p) {
            if (!*program_values[static_cast<std::size_t>(p - 1)]) continue;
            // Stays null when the matrix has no entry for this program in this company.
            RecUporabnikProgram* e = nullptr;
            for (RecUporabnikProgram& x : user.Firme[static_cast<std::size_t>(f)].Programi)
                if (x.ImeProg == m.BufProgrami[p]) e = &x;
            // A cell that already has menus is never overwritten by this command; it goes to the
            // report instead. Menus of only blanks count as empty and are filled.
            if (e && !e->Menuji.trimmed().isEmpty()) {
                r_firma = company.Sifra;
                r_naziv = company.Naziv;
                r_program = m.BufProgrami[p];
                r_pravice = e->Menuji;
                // A menu list of several lines is put on one report line: "A\r\nB" prints as "A;
                // B".
                r_pravice.replace(QStringLiteral("\r\n"), QStringLiteral("; "));
                if (report) report->PrintRecord();
                ++printed;
                continue;
            }
            // Only the menus come from the dialog; the other columns keep the defaults of
            // RightColumns.
            RightColumns columns;
            columns.menuji = menus;
            // The break leaves only the program loop. The company loop then stops by its own test
            // of change.ok().
            if (!change.step(write_right(m.connection_name(), cell.user_name, company.Sifra, m.BufProgrami[p], columns)))
                break;
            if (e) {
                e->Menuji = menus;
                e->UporabnikObstaja = true;
            }
            ++written;
        }
    }
    // One rebuild for the whole user after all the writes, skipped when every chosen cell was left
    // alone.
    if (written > 0 && change.ok()) KreirajMemTabele(cell.user, cell.user, 0, 0, {});
    splash.Done();
    const bool stored = change.finish();
    if (stored && written > 0) {
        focus_row(0, 0);
        focus_row(MemFx, MemUx);
    }
    // A listing is brought out only if the change was stored and at least one cell was left alone.
    // Otherwise it is discarded, since a failed change makes its account of the run pointless.
    // Finish follows in both cases.
    if (!report) return;
    if (stored && printed > 0)
        report->EndListing();
    else
        report->Discard();
    report->Finish();
}

// ---- F7, Alt-F7, deleting a user -------------------------------------------------------

void Tvf_skupna_gesla::RefreshRowCells(int user, int company, int first_program, int last_program,
                                       const QString& menus, const QString& notes, bool UserJeSkupina,
                                       const QString& SkupinaNaziv, int BrisanjeNacin, bool BrisanjeOpombe) {
    // The key is company first and user second, the reverse of the parameters. Without such a row
    // the method returns before touching either the matrix or the table.
    if (!mt_ || !mt_->find_key({company, user})) return;
    mt_->edit();
    // The matrix and the table row are changed together for each program, between edit and post,
    // so the row is posted once with all its cells. Passing the same program as first and last
    // changes a single cell.
    for (int p = first_program; p <= last_program; ++p) {
        m.PisiUserProgramPravice(user, company, p, menus, notes, UserJeSkupina, SkupinaNaziv, BrisanjeNacin,
                                 BrisanjeOpombe);
        mt_->set_value(m.BufProgrami[p], rights_cell_text(menus));
    }
    mt_->post();
    reload_grid();
    fit_columns();
}

// The mode is 1 for one program in one company, 2 for a whole company and 3 for the user with
// everything. It also indexes the caption arrays below, whose entry 0 is an unused blank, so it
// must stay within 1 to 3.
void Tvf_skupna_gesla::DeleteRights(int mode) {
    if (!command_allowed()) return;
    const FocusedCell cell = GetFocusedCell();
    if (mode == 1 && !cell.program_column) {
        show_warning(QStringLiteral("Za brisanje pravic Programa mora biti izbrana celica programa!"));
        return;
    }
    if (cell.user == 0 || cell.company > m.MaxBufFirme()) return;
    // Set before the dialog opens, so the mode is already in force while the user is being asked.
    // The object resets it at whichever return is taken.
    DeleteMode deleting(BrisanjePravicIdx, mode, grid_);
    const RecFirme company = m.BufFirme[static_cast<std::size_t>(cell.company)];
    static const char* const captions[] = {"", "Brisanje pravic Programa", "Brisanje pravic Podjetja",
                                           "Brisanje vseh pravic Uporabnika"};
    static const char* const first_lines[] = {"", "Brisanje pravic Uporabnika za Podjetje za Program.",
                                              "Brisanje pravic Uporabnika za Podjetje (za vse programe).",
                                              "Brisanje vseh pravic Uporabnika (vsa podjetja, vsi programi)."};
    paramdialog::TForm_ekran d(this, QString::fromUtf8(captions[mode]));
    d.dodaj_text(QString::fromUtf8(first_lines[mode]));
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("-"));
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("Brisal bom:"));
    d.dodaj_text(QString());
    const QString company_text = QStringLiteral("(") + three_digits(company.Sifra) + QStringLiteral(") ") + company.Naziv;
    if (mode == 1) {
        d.dodaj_text(QStringLiteral("Za Uporabnika: ") + cell.user_name);
        d.dodaj_text(QStringLiteral("Pravice za dostop do Programa: ") + cell.program_code);
        d.dodaj_text(QStringLiteral("Za Podjetje: ") + company_text);
    } else if (mode == 2) {
        d.dodaj_text(QStringLiteral("Za Uporabnika: ") + cell.user_name);
        d.dodaj_text(QStringLiteral("Pravice za Podjetje: ") + company_text);
    } else {
        d.dodaj_text(QStringLiteral("Pravice za Uporabnika: ") + cell.user_name);
    }
    if (d.ShowModal() == paramdialog::kPrekini) return;
    d.close();

    Change change(*this);
    const QString conn = m.connection_name();
    // The scope narrows with the arguments: with a program one right is deleted, without it all of
    // the company's rights for the user, and in the last case the user.
    if (mode == 1)
        change.step(change.ok() && delete_rights(conn, cell.user_name, company.Sifra, cell.program_code));
    else if (mode == 2)
        change.step(change.ok() && delete_rights(conn, cell.user_name, company.Sifra));
    else
        change.step(change.ok() && delete_user(conn, cell.user_name));
    // Leaves before the matrix and the grid are touched, so after a failed deletion they still
    // show the rights.
    if (!change.ok()) {
        change.finish();
        return;
    }
    // User numbers start at 1, so a back_ux of 0 means that no row to return to has been found.
    int back_fx = 0, back_ux = 0;
    if (mode == 1) {
        RefreshRowCells(cell.user, cell.company, cell.program, cell.program, QString(), QString(), false, QString(), 1,
                        true);
    } else if (mode == 2) {
        // The cells are emptied first, which clears the matrix for all programs, and only then is
        // the row itself removed. It is looked up again by key so that the deletion hits this row.
        RefreshRowCells(cell.user, cell.company, 1, m.MaxBufProgrami(), QString(), QString(), false, QString(), 1,
                        true);
        if (mt_->find_key({cell.company, cell.user})) mt_->delete_record();
        reload_grid();
    } else {
        // The row to return to: the next one of another user, else the one before.
        if (QTreeView* tree = qobject_cast<QTreeView*>(grid_)) {
            const int ix_fx = column_of(QStringLiteral("FX"));
            const int ix_ux_view = column_of(QStringLiteral("UX"));
            // Must run before the rows are removed, while the current index still stands on the
            // user. Each direction starts again from that index. With UX values 4, 5, 5, 6 and
            // user 5 deleted, the walk down passes the other 5 and takes 6; were 5 the last user,
            // the walk up would take 4.
            for (bool down : {true, false}) {
                QModelIndex i = grid_->currentIndex();
                while (back_ux == 0 && (i = down ? tree->indexBelow(i) : tree->indexAbove(i)).isValid()) {
                    const int ux = i.siblingAtColumn(ix_ux_view).data().toInt();
                    // A row whose UX does not read as a number gives 0 and is passed over, as are
                    // the further rows of the deleted user. The pair FX and UX is remembered
                    // instead of the index, which would not survive the rebuild.
                    if (ux > 0 && ux != cell.user) {
                        back_fx = i.siblingAtColumn(ix_fx).data().toInt();
                        back_ux = ux;
                    }
                }
            }
        }
        // Every row of the user goes in one step; the user stays in the list as "--".
        std::vector<std::optional<db::Row>> visible;
        const int ix_ux = column_of(QStringLiteral("UX"));
        // The list gets one place for each existing row, in the same order, with an empty optional
        // where the row goes. Dropping the place itself would shift the rows after it.
        for (const db::Row& r : mt_->rows()) {
            if (r[static_cast<std::size_t>(ix_ux)].toInt() == cell.user)
                visible.emplace_back(std::nullopt);
            else
                visible.emplace_back(r);
        }
        mt_->apply_changes(std::move(visible), {});
        // User numbers are positions in m.Users and are also stored in the grid rows. Erasing the
        // entry of user 5 would turn user 6 into 5 while its rows still said 6. CopyUserRights
        // refuses users named "--".
        m.Users[static_cast<std::size_t>(cell.user)].Naziv = QStringLiteral("--");
        wipe_password(m.Users[static_cast<std::size_t>(cell.user)].SprGeslo);
        reload_grid();
    }
    if (!change.finish()) return;
    if (back_ux > 0) focus_row(back_fx, back_ux);
    // After deleting a company or a user the focused row may be gone; if no index is current by
    // now, the focus goes to the default place.
    if (mode != 1 && grid_ && !grid_->currentIndex().isValid()) focus_row(0, 0);
}

// ---- F4 -------------------------------------------------------------------------------

void Tvf_skupna_gesla::CopyUserRights() {
    if (!command_allowed()) return;
    // The entry at 0 stands for no choice, which makes the position in the list equal to the user
    // number. Deleted users stay in the list as "--" to keep that match and are rejected after the
    // dialog.
    QStringList items{QStringLiteral(" (uporabnik ni izbran)")};
    for (int u = 1; u <= m.MaxUsers(); ++u) items << m.Users[static_cast<std::size_t>(u)].Naziv;
    TvMultiSifResult podjetja;
    podjetja.Tip = mstVec;
    int from = 0, to = 0;
    paramdialog::TForm_ekran d(this, QStringLiteral("Kopiranje pravic Uporabnika"));
    d.dodaj_text(QStringLiteral("Kopiranje vseh nastavljenih pravic za vse Programe"));
    d.dodaj_text(QStringLiteral("za spodaj izbrano Podjetje na drugega Uporabnika."));
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("-"));
    d.dodaj_text(QString());
    d.add_multisif(QStringLiteral("Izbira podjetij (F1)"), QStringLiteral("ZAVIZ"), podjetja, false, true, 0, {},
                   users::kCompanyFields, users::kCompanyCaptions, {}, false, m.connection_name());
    d.dodaj_text(QString());
    d.add_combobox(QStringLiteral("Kopiram pravice iz Uporabnika"), items, from, 0, false, false, true, {}, true);
    d.dodaj_text(QString());
    d.add_combobox(QStringLiteral("Kopiram pravice na Uporabnika"), items, to, 0, false, false, true, {}, true);
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return;
        // Called before the highest number is asked for, in every round, as the choice may have
        // changed. A highest number of 0 is accepted here, while CopyCompanyRights insists on a
        // target. Of the chosen numbers only the highest is checked to exist.
        podjetja.NastaviKatereSifre(false);
        const int max = podjetja.MaxIntSifra();
        if (from < 1 || from > m.MaxUsers() || m.Users[static_cast<std::size_t>(from)].Naziv == QLatin1String("--"))
            d.javi_napako(QStringLiteral("Nastavi kopiranje od Uporabnika!"), &from);
        else if (to < 1 || to > m.MaxUsers() || m.Users[static_cast<std::size_t>(to)].Naziv == QLatin1String("--"))
            d.javi_napako(QStringLiteral("Nastavi kopiranje na Uporabnika!"), &to);
        else if (from == to)
            d.javi_napako(QStringLiteral("Prvi uporabnik je enak drugemu!"), &to);
        else if (max != 0 && m.FindCompany(max, 1) == 0)
            d.javi_napako(QString::fromUtf8("Podjetje pod izbrano šifro ne obstaja!"), &podjetja);
        else
            break;
    }
    d.close();
    const QString source = m.Users[static_cast<std::size_t>(from)].Naziv;
    const QString target = m.Users[static_cast<std::size_t>(to)].Naziv;

    Change change(*this);
    // The target's matrix is built before the copying, so that DodajPopraviProgram has something
    // to put the rights into.
    m.BuildUserMatrix(to, 0);
    bool ok = false;
    std::vector<RightRow> rows = read_rights_to_copy(m.connection_name(), source, 0, {}, &ok);
    // Turns a failed read into a failed change, so it is not mistaken for a source user without
    // rights; the loop then ends at its first test.
    change.step(ok);
    TSplash splash;
    splash.Init(QStringLiteral("Kopiranje pravic uporabnika..."));
    int group = -1;
    int done = 0;
    for (const RightRow& row : rows) {
        if (!change.ok()) break;
        // Counted before the filter, so the rows of companies that were not chosen also move the
        // progress on and it can reach the full count.
        splash.SetProgress(++done, static_cast<double>(rows.size()));
        if (!podjetja.OkKatereSifre(row.firma, true, false)) continue;
        // The text changes only when the company differs from that of the previous row. The start
        // value of -1 makes the first copied row set it.
        if (row.firma != group) {
            group = row.firma;
            splash.SetText(QStringLiteral("Kopiranje pravic za podjetje (") + QString::number(row.firma) +
                           QStringLiteral(")..."));
        }
        // Written without looking at what the target already holds, unlike AddUserRights, which
        // leaves filled cells alone.
        if (!change.step(write_right(m.connection_name(), target, row.firma, row.ime_programa, all_columns(row))))
            break;
        // A company that is not in the buffer gives 0: its right is copied in the store but has no
        // place in the matrix.
        if (const int fx = m.FindCompany(row.firma, 1); fx > 0) m.DodajPopraviProgram(to, fx, entry_of_row(row), true);
    }
    splash.Done();
    if (change.ok()) KreirajMemTabele(to, to, 0, 0, {.disable_controls = true, .own_progress = true});
    change.finish();
}

// ---- F5 -------------------------------------------------------------------------------

void Tvf_skupna_gesla::CopyCompanyRights() {
    if (!command_allowed()) return;
    TvMultiSifResult uporabniki;
    uporabniki.Tip = mstVec;
    TvMultiSifResult cilj;
    cilj.Tip = mstVec;
    int vir = 0;
    paramdialog::TForm_ekran d(this, QStringLiteral("Kopiranje pravic Podjetja"));
    d.dodaj_text(QStringLiteral("Kopiranje pravic izbranih uporabnikov enega podjetja v drugo podjetje."));
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("-"));
    d.add_multisif(QStringLiteral("Kopiranje za Uporabnika"), QStringLiteral("UPORABNIK_PODATKI"), uporabniki, false,
                   true, 0, {},
                   {QStringLiteral("NAZIV"), QStringLiteral("IME"), QStringLiteral("PRIIMEK"), QStringLiteral("WIN_USER"),
                    QStringLiteral("NEAKTIVEN")},
                   {QStringLiteral("NAZIV"), QStringLiteral("IME"), QStringLiteral("PRIIMEK"), QStringLiteral("WIN-USER"),
                    QStringLiteral("NEAKTIVEN")},
                   {QStringLiteral("NEAKTIVEN")}, false, m.connection_name());
    d.dodaj_text(QString());
    d.add_sifrant_i(QStringLiteral("Kopiram iz Podjetja"), QStringLiteral("ZAVIZ"), vir, 0);
    d.dodaj_text(QString());
    d.add_multisif(QStringLiteral("Kopiram na Podjetje"), QStringLiteral("ZAVIZ"), cilj, false, true, 0, {},
                   users::kCompanyFields, users::kCompanyCaptions, {}, false, m.connection_name());
    int min = 0, max = 0, fx_source = 0;
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return;
        // The choice is worked out before its lowest and highest numbers are read. Only the lowest
        // is checked to exist; numbers missing from the buffer are never written, because the
        // copying walks the buffer and not the choice.
        cilj.NastaviKatereSifre(false);
        min = cilj.MinIntSifra();
        max = cilj.MaxIntSifra();
        fx_source = m.FindCompany(vir, 1);
        if (vir <= 0)
            d.javi_napako(QStringLiteral("Nastavi kopiranje iz Podjetja!"), &vir);
        else if (fx_source == 0)
            d.javi_napako(QString::fromUtf8("Podjetje pod izbrano šifro ne obstaja!"), &vir);
        else if (min <= 0)
            d.javi_napako(QStringLiteral("Nastavi kopiranje na Podjetje!"), &cilj);
        else if (m.FindCompany(min, 1) == 0)
            d.javi_napako(QString::fromUtf8("Podjetje pod (prvo) izbrano šifro ne obstaja!"), &cilj);
        else
            break;
    }
    d.close();
    QString user_condition;
    {
        // dodaj_pogoj extends an existing condition, so it is given a real one to start from and
        // only the added part is kept. The start is 19 characters long, so the text from position
        // 19 on goes to the query; if nothing was added, it is empty.
        QString condition = QStringLiteral(" where FIRMA=:FIRMA");
        const int before = static_cast<int>(condition.size());
        uporabniki.dodaj_pogoj(condition, QStringLiteral("NAZIV"), QString(), false, false, false);
        user_condition = condition.mid(before);
    }
    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."));
    splash.SetText(QStringLiteral("Kopiranje pravic podjetja..."), true);
    Change change(*this);
    bool ok = false;
    const std::vector<RightRow> rows = read_company_rights_to_copy(m.connection_name(), vir, user_condition, &ok);
    change.step(ok);
    int done = 0;
    bool any = false;
    // There is no step in the header: the inner loop moves i over the run of rows with the same
    // name. For the names A, A, B the first pass takes rows 0 and 1 and the second takes row 2, so
    // the matrix is built once for each run.
    for (std::size_t i = 0; change.ok() && i < rows.size();) {
        const QString name = rows[i].naziv;
        // A user unknown in memory gives 0. The rights are still written to the store, but there
        // is no matrix or table row to bring up to date.
        const int ux = m.FindUser(name, 0);
        if (ux > 0) m.BuildUserMatrix(ux, 0);
        // Gathers the positions of the companies changed in memory; it is used only to tell
        // whether the user's rows need rebuilding.
        std::set<int> noted;
        for (; change.ok() && i < rows.size() && rows[i].naziv == name; ++i) {
            splash.SetProgress(++done, static_cast<double>(rows.size()));
            const RightRow& row = rows[i];
            for (int f = 1; f <= m.MaxBufFirme(); ++f) {
                const int number = m.BufFirme[static_cast<std::size_t>(f)].Sifra;
                // The lowest and highest numbers rule out most companies before the exact test:
                // with 3 and 9 chosen, 12 fails the range and 5 fails OkKatereSifre. The source
                // company is skipped even when it was chosen as a target.
                if (number < min || number > max || number == vir || !cilj.OkKatereSifre(number, false, false))
                    continue;
                // The break ends only the walk over the companies; the row loop and the user loop
                // both stop on change.ok().
                if (!change.step(write_right(m.connection_name(), name, number, row.ime_programa, all_columns(row))))
                    break;
                if (ux > 0) {
                    m.DodajPopraviProgram(ux, f, entry_of_row(row), true);
                    noted.insert(f);
                }
            }
        }
        if (change.ok() && ux > 0 && !noted.empty()) {
            KreirajMemTabele(ux, ux, 0, 0, {});
            any = true;
        }
    }
    splash.Done();
    if (change.finish() && any) {
        focus_row(0, 0);
        focus_row(MemFx, MemUx);
    }
}

// ---- Alt-F5 ---------------------------------------------------------------------------

void Tvf_skupna_gesla::CopyProgramRights() {
    if (!command_allowed()) return;
    const FocusedCell cell = GetFocusedCell();
    if (!cell.program_column) {
        show_warning(QStringLiteral("Za nastavitev pravic mora biti izbrana celica programa!"));
        return;
    }
    if (cell.user == 0 || cell.company > m.MaxBufFirme()) return;
    // Taken as a copy before the dialog and used for every target, so writing to the source cell
    // on the way cannot alter what is copied.
    const RecUporabnikProgram source = m.BeriUserProgramPraviceGeslo(cell.user, cell.company, cell.program);
    if (source.Menuji.trimmed().isEmpty() || source.Menuji.trimmed() == QLatin1String("--")) {
        show_warning(QStringLiteral("Izbrana celica nima nastavljenih pravic programa!"));
        return;
    }
    // The numbers of the companies where this user already has rights for the program, offered as
    // the initial choice in the form "1,4,12". Cells with "--" or without an existing entry do not
    // count.
    QStringList holding;
    for (int f = 1; f <= m.MaxBufFirme(); ++f) {
        const RecUporabnikProgram e = m.BeriUserProgramPraviceGeslo(cell.user, f, cell.program);
        if (e.UporabnikObstaja && !e.Menuji.isEmpty() && e.Menuji != QLatin1String("--"))
            holding << QString::number(m.BufFirme[static_cast<std::size_t>(f)].Sifra);
    }
    TvMultiSifResult podjetja;
    podjetja.NastaviVrednosti(mstVec, QVariant(), QVariant(), holding.join(QLatin1Char(',')));
    podjetja.Tip = mstVec;
    podjetja.Vec = holding.join(QLatin1Char(','));
    const RecFirme company = m.BufFirme[static_cast<std::size_t>(cell.company)];
    paramdialog::TForm_ekran d(this, QStringLiteral("Kopiranje pravic Programa za Uporabnika"));
    d.dodaj_text(QStringLiteral("Kopiranje pravic izbranega Uporabnika in Programa"));
    d.dodaj_text(QStringLiteral("za spodaj izbrano Podjetje ali izbran seznam Podjetij."));
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("-"));
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("Uporabnik: ") + cell.user_name);
    d.dodaj_text(QStringLiteral("Podjetje: (") + three_digits(company.Sifra) + QStringLiteral(") ") + company.Naziv);
    d.dodaj_text(QStringLiteral("Program: ") + cell.program_code);
    d.dodaj_text(QStringLiteral("Pravice: ") + source.Menuji.trimmed());
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("-"));
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("Nastavitev podjetij, za katera veljajo nastavljene pravice"), 0, 0, true);
    d.dodaj_text(QString());
    d.add_multisif(QStringLiteral("Izbira podjetij (F1)"), QStringLiteral("ZAVIZ"), podjetja, false, true, 0, {},
                   users::kCompanyFields, users::kCompanyCaptions, {}, false, m.connection_name());
    int first = 0, last = 0;
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return;
        // Gives the first and last buffer positions covering the choice; false means there is
        // nothing to copy to, and the dialog is shown again.
        if (picker_range(podjetja, first, last)) break;
        d.javi_napako(QStringLiteral("Nastavi podjetja za nastavitev pravic!"), &podjetja);
    }
    d.close();
    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."));
    splash.SetText(QStringLiteral("Dodajanje pravic programa..."), true);
    // The cell the command started from, to which the focus returns after the rebuild.
    const int at_fx = cell.company, at_ux = cell.user;
    Change change(*this);
    bool any = false;
    for (int f = first; change.ok() && f <= last; ++f) {
        splash.SetProgress(f - first + 1, last - first + 1);
        const int number = m.BufFirme[static_cast<std::size_t>(f)].Sifra;
        // The source company is not excluded. If it is among the chosen ones, it simply gets its
        // own rights written back.
        if (!podjetja.OkKatereSifre(number, false, false)) continue;
        RightColumns columns;
        columns.menuji = source.Menuji;
        columns.opombe = source.Opombe;
        columns.sifra_sql_stavka = source.SifraSqlStavka;
        if (!change.step(write_right(m.connection_name(), cell.user_name, number, cell.program_code, columns))) break;
        // The allowed printouts are not copied in the store: the target keeps its own here too.
        RecUporabnikProgram e = source;
        // Read from the target before DodajPopraviProgram replaces its entry; afterwards the
        // target's own printouts would be lost from the matrix.
        e.DovoljeniIzpisi = m.BeriUserProgramPraviceGeslo(cell.user, f, cell.program).DovoljeniIzpisi;
        m.DodajPopraviProgram(cell.user, f, e, true);
        any = true;
    }
    // Several companies may have changed, so none is named and 0 is passed, while the program is
    // given because only its column was written.
    if (any && change.ok()) KreirajMemTabele(cell.user, cell.user, 0, cell.program, {});
    splash.Done();
    // The focus is restored only after a stored change that wrote something; otherwise it is left
    // where it is.
    if (change.finish() && any) {
        focus_row(0, 0);
        focus_row(at_fx, at_ux);
    }
}

}  // namespace zeter
