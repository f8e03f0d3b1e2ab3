/*
 * Asks the administrator for the working folder until the entries pass the check or the dialog is
 * cancelled, then stores the folder in the companies database and, if asked, moves the files of
 * the chosen companies. Nothing is written or moved before the check accepts. The dialog fills
 * local variables, each round copies them into a fresh input, and the check's cleaned copy is what
 * gets stored and passed to the move.
 */
#include "admin/working_folder_dialog.h"

#include "admin/main_form.h"
#include "admin/working_folder.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "core/ui/splash.h"
#include "core/ui/user_interaction.h"
#include "paramdialog/ekran/form_ekran.h"
#include "schema/companies/named_parameters.h"

#include <QAction>
#include <QPushButton>

namespace zeter {

namespace {

const QString kParam = QStringLiteral("DELOVNI_DIREKTORIJ");

// Expects a checked input, whose range is already filled in. Files come from the company folders
// under the program, not from a previously set working folder.
void move_files(Tform_zeti_v2& form, const WorkingFolderInput& input) {
    TSplash spl;
    spl.Init(QStringLiteral("Trenutek..."));
    std::unique_ptr<memdata::MemDataset> companies = form.query_companies(input.from, input.to, false);
    if (!companies) {
        spl.Done();
        return;
    }
    spl.SetText(QStringLiteral("Premik datotek v delovne mape..."), true);
    spl.AllowCancel(QStringLiteral("&Prekinitev"));
    const int total = companies->record_count();
    // Cancelling takes effect between companies; files moved so far stay moved. A company whose
    // subfolder cannot be made does not stop the rest.
    for (companies->first(); !companies->eof() && !spl.Cancelled; companies->next()) {
        spl.StepProgress(total, {.step = true});
        const int number = int(companies->field(QStringLiteral("SIFRA")).as_integer());
        const QString name = companies->field(QStringLiteral("NAZIV")).value().toString().trimmed();
        // A company with a blank name is skipped, though its progress step is already counted.
        if (name.isEmpty()) continue;
        spl.SetText(QStringLiteral("Premik datotek v delovne mape: (") + QString::number(number) + QStringLiteral(") ") +
                        name + QStringLiteral("..."),
                    true);
        user_interaction().process_events();
        move_company_files_to_working_folder(number, input.folder);
    }
    spl.Done();
}

}  // namespace

void working_folder_dialog(Tform_zeti_v2& form) {
    db::Connection* c = form.baza_firme();
    // Without an open companies database there is nowhere to read or store the setting, so the
    // dialog does not appear.
    const QString conn = c && c->connected() ? c->name() : QString();
    if (conn.isEmpty()) return;
    const QString stored = read_db_param(kParam, conn).trimmed();

    // Declared before the dialog so that they outlive it; their addresses also tell it which field
    // an error belongs to.
    QString folder;
    bool move = false;
    int from = 0;
    int to = 0;
    QString password;
    paramdialog::TForm_ekran dialog(&form, QStringLiteral("Nastavitev delovne mape Merko programov"));
    if (!stored.isEmpty())
        dialog.dodaj_text(QStringLiteral("Delovna mapa Merko programov: ") + stored);
    else
        dialog.dodaj_text(QStringLiteral("Delovna mapa Merko programov še NI nastavljena."));
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.dodaj_text(QStringLiteral("-"));
    dialog.dodaj_text(QStringLiteral(" "));
    // With nothing stored, the program folder is passed as the starting value, but the check
    // refuses it as a working folder, so another one must be chosen.
    dialog.add_direktorij2(QStringLiteral("Merko delovna mapa"), folder,
                           stored.isEmpty() ? current_company().exe_dir : stored, true);
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.add_checkbox(QStringLiteral("Premik datotek v nove delovne podmape"), move, false);
    dialog.dodaj_text(QStringLiteral("(Premaknile se bodo vse datoteke razen datoteke tipa FDB in GDB.)"));
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.add_integer(QStringLiteral("Prepis od številke podjetja"), from, 0);
    dialog.add_integer(QStringLiteral("Prepis do številke podjetja"), to, 0);
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.add_password(QStringLiteral("Geslo uporabnika Admin"), password, QString(), 20);
    // The second confirm button clears the working folder.
    dialog.Izpisi->setText(QStringLiteral("F7 Brisanje mape"));
    dialog.actIzpis->setShortcut(QKeySequence(Qt::Key_F7));
    dialog.Izpisi->show();

    WorkingFolderInput input;
    for (;;) {
        if (dialog.ShowModal() == paramdialog::kPrekini) return;
        // Built anew each round, so changes the check made to a refused input are dropped. The
        // values follow the member order of WorkingFolderInput; the last one, set by the F7
        // button, becomes clear.
        input = {folder, move, from, to, password, dialog.model().f5_izpis};
        const WorkingFolderCheck check = check_working_folder_input(input);
        if (check.error.isEmpty()) break;
        // Each refusal names a field, so whatever is not Folder or To is the password.
        const void* field = check.field == WorkingFolderField::Folder ? static_cast<const void*>(&folder)
                            : check.field == WorkingFolderField::To   ? static_cast<const void*>(&to)
                                                                      : static_cast<const void*>(&password);
        dialog.javi_napako(check.error, field);
    }
    // Stored before the move, so the new folder holds even if the move is cancelled. After a clear
    // this writes an empty text, and the next opening reports that no folder is set.
    write_db_param(kParam, input.folder, conn);
    if (input.move_files) move_files(form, input);
}

}  // namespace zeter
