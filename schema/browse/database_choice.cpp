/*
 * Leads the user through up to three ways of naming a database, each tried only when the one
 * before gave no open connection: the company dialog, a picked file with its MAP prefix, and a
 * path typed by hand. One BrowseDatabaseChoice goes through all the dialogs and carries the login
 * and the MAP from one to the next. The caller's connect function decides whether a path is good;
 * the dialogs themselves only check that the needed texts are filled in or can be mapped.
 */
#include "schema/browse/database_choice.h"

#include "core/paths/database_names.h"
#include "core/paths/server_paths.h"
#include "core/registration/registration_points.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/dialogs/folder_dialogs.h"
#include "forms/interfaces/param_dialog.h"
#include "schema/browse/browse_rules.h"

#include <QFileInfo>

namespace zeter {

namespace {

// The dialog gets pointers to the user and password inside choice, so choice must outlive it.
// Sharing these lines lets a login typed in one dialog serve the connect attempt that follows and
// the later dialogs.
void add_login_lines(TForm_ekran& dialog, BrowseDatabaseChoice& choice) {
    dialog.add_label(QStringLiteral("Na bazo se bom prijavil s privzetim uporabnikom."));
    dialog.add_label(QStringLiteral("Za prijavo z drugim uporabnikom vpišite ime in geslo."));
    dialog.add_text(QStringLiteral("Uporabnik"), &choice.user, 0);
    dialog.add_secret_text(QStringLiteral("Geslo"), &choice.password, 0);
}

bool pick_database_file(QString& file) {
    return open_file_dialog(file, QStringLiteral("Baza za shranitev"), QStringLiteral("FDB|*.fdb|GDB|*.gdb"));
}

}  // namespace

// Kinds 2 and 3 have fixed file names and ignore the company; a kind outside 0 to 2 gives the
// shared database.
QString company_database_choice_path(int company, int kind) {
    QString name;
    switch (kind) {
    case 0: name = company_database_path(-1, company); break;
    case 1: name = attachments_database_path(-1, company); break;
    case 2: name = QStringLiteral("firme.fdb"); break;
    default: name = QStringLiteral("skupna.fdb"); break;
    }
    QString folder = current_company().DBPath;
    const QChar sep = path_separator();
    // Either slash counts as an ending, since DBPath may be written in Windows or Linux style.
    // With "/data" and the separator "/", kind 2 gives "/data/firme.fdb"; an empty DBPath leaves
    // the bare file name.
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += sep;
    return folder + extract_file_name_srv(name);
}

// An empty result means no dialog could be made or the first one was cancelled, and the caller
// then goes on to the file picker. Once the first dialog is confirmed, a path always comes back,
// whatever happens in the second.
QString choose_company_database(BrowseDatabaseChoice& choice) {
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Izbira podatkovne baze (DbPath)"));
    if (!dialog) {
        show_error(point_unavailable("param_dialog"));
        return {};
    }
    int company = current_company().izbrano_podjetje;
    int kind = 0;
    bool by_hand = false;
    dialog->add_label(QStringLiteral("Za izbiro podatkovne datoteke prekinite Izbiro podatkovne baze"));
    dialog->add_label(QStringLiteral("in se vam bo odprlo pogovorno okno za izbiro podatkovne datoteke."));
    dialog->add_label(QStringLiteral(" "));
    dialog->add_label(QStringLiteral("-"));
    dialog->add_label(QStringLiteral(" "));
    dialog->add_company(QStringLiteral("Številka podjetja"), &company);
    dialog->add_choice(QStringLiteral("Izbira baze"),
                       {QStringLiteral("Baza-Podatki"), QStringLiteral("Baza-Priloge"), QStringLiteral("Baza-Firme"),
                        QStringLiteral("Baza-Skupna")},
                       &kind);
    dialog->add_label(QStringLiteral(" "));
    add_login_lines(*dialog, choice);
    dialog->add_label(QStringLiteral(" "));
    dialog->add_checkbox(QStringLiteral("Ročna ponastavitev podatkovne baze"), &by_hand);
    // An empty text accepts the input, another one is the complaint. The number matters only for
    // kinds 0 and 1, whose file names are built from it: company 0 passes with kind 3 but is
    // refused with kind 0.
    dialog->set_confirm_check([&] {
        return company > 0 || kind == 2 || kind == 3 ? QString() : QStringLiteral("Vnesi številko podjetja!");
    });
    if (dialog->ShowModal() == kModalCancel) return {};
    QString path = company_database_choice_path(company, kind);
    if (!by_hand) return path;

    std::unique_ptr<TForm_ekran> edit = create_param_dialog(QStringLiteral("Nastavitev podatkovne baze (DbPath)"));
    // The path worked out from the company is already usable, so a missing edit dialog costs only
    // the hand edit.
    if (!edit) return path;
    QString edited = path;
    edit->add_text(QStringLiteral("Podatkovna baza"), &edited, 0);
    edit->add_label(QStringLiteral(" "));
    add_login_lines(*edit, choice);
    edit->set_confirm_check(
        [&] { return edited.trimmed().isEmpty() ? QStringLiteral("Nastavi podatkovno bazo!") : QString(); });
    // Cancelling here drops the edited path alone; the choice made in the first dialog still
    // stands.
    if (edit->ShowModal() == kModalCancel) return path;
    return edited.trimmed();
}

QString map_database_file(BrowseDatabaseChoice& choice, const QString& file_in) {
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Nastavitev MAP (mapiranje podatkov)"));
    if (!dialog) {
        show_error(point_unavailable("param_dialog"));
        return file_in;
    }
    QString file = file_in;
    // The dialog edits copies, so a cancelled dialog leaves choice.map as it was for the next
    // time.
    QString map = choice.map;
    QString path;
    dialog->add_text(QStringLiteral("Ime izbrane datoteke"), &file, 0);
    dialog->add_label(QStringLiteral(" "));
    dialog->add_label(QStringLiteral("Primer MAP za Win-NETBUI:  \\\\SERVER\\C:\\Merko"));
    dialog->add_label(QStringLiteral("Primer MAP za Win-TCP-IP:  SERVER:C:\\Merko"));
    dialog->add_label(QStringLiteral("Primer MAP za Linux-TCP-IP:  server:/merko"));
    dialog->add_label(QStringLiteral(" "));
    dialog->add_label(QStringLiteral("Ponudil sem MAP od trenutne Merko baze."));
    dialog->add_label(QStringLiteral("V kolikor ni potreben ga lahko pobrišete."));
    dialog->add_text(QStringLiteral("MAP"), &map, 0);
    dialog->add_label(QStringLiteral(" "));
    add_login_lines(*dialog, choice);
    // The check also does the mapping: each try to confirm computes path anew from the current
    // texts, and an error text keeps the dialog open. After a confirmed dialog, path therefore
    // belongs to the accepted file and MAP.
    dialog->set_confirm_check([&] {
        QString error;
        path = mapped_database_path(map, file, current_company().linux, &error);
        return error;
    });
    if (dialog->ShowModal() == kModalCancel) return file_in;
    choice.map = map.trimmed();
    return path;
}

QString choose_browser_database(BrowseDatabaseChoice& choice, const QString& start_path,
                                const std::function<bool(const QString& path)>& connect) {
    QString path = start_path;
    if (!current_company().DBPath.isEmpty()) {
        // Giving up the company dialog is not giving up the whole choice; its own labels tell the
        // user to cancel it to reach the file picker.
        const QString chosen = choose_company_database(choice);
        if (!chosen.isEmpty()) {
            path = chosen;
            // When the connect fails, path keeps this choice, so the typed-path dialog can start
            // from it if no file is picked.
            if (connect(path)) return path;
        }
    }
    // The default is stored in choice itself, so a picker set by the caller is kept and later
    // calls with the same choice reuse this one.
    if (!choice.pick_file) choice.pick_file = pick_database_file;
    QString file;
    // The existence test is made on the file as picked, before mapping, because the mapped path is
    // written for the server and need not exist on this machine.
    if (choice.pick_file(file) && QFileInfo::exists(file)) {
        path = map_database_file(choice, file);
        if (connect(path)) return path;
    }
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Odpri bazo"));
    if (!dialog) {
        show_error(point_unavailable("param_dialog"));
        return {};
    }
    // Starts from the last path tried, or from start_path when neither step above set one. The
    // dialog writes into path, so the loop below reads each new text from there.
    dialog->add_text(QStringLiteral("Pot do baze"), &path, 0);
    dialog->add_label(QStringLiteral(" "));
    add_login_lines(*dialog, choice);
    dialog->set_confirm_check([&] { return path.trimmed().isEmpty() ? QStringLiteral("Nastavi pot do baze!") : QString(); });
    // Until connected: a failed connect has shown its box and the dialog comes again.
    while (dialog->ShowModal() != kModalCancel) {
        path = path.trimmed();
        if (connect(path)) return path;
    }
    return {};
}

}  // namespace zeter
