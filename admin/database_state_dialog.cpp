/*
 * Runs two administration dialogs over the main form: one shows, starts or shuts down the
 * databases of the selected company, the other stores which Firebird tools folder is to be used.
 * The first collects company, year, action and password, then hands the paths and a service login
 * to change_database_state and puts the returned state reports into one message. The second lists
 * the installations found on the disk and writes the chosen folder to the settings. Both read the
 * companies database's address from the form's connection, and cancelling either dialog leaves the
 * databases and the stored folder as they were.
 */
#include "admin/database_state_dialog.h"

#include "admin/database_state.h"
#include "admin/database_version_lines.h"
#include "admin/firebird_location.h"
#include "admin/firebird_versions.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/lookups/past_year_search.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/server/server_info.h"
#include "core/settings/settings.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/state/past_years.h"
#include "core/ui/message_marks.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QFileInfo>

namespace zeter {

namespace {

// The access word of one action: a setting of the installation, never built in.
QString access_word(const char* name) {
    // Upper case here matches the dialog, which turns the typed password to upper case before
    // comparing. A setting that is missing comes back as an empty word.
    return read_setting(QStringLiteral("Gesla"), QString::fromLatin1(name), QString(), false, RegistryRoot::Default, true)
        .toString()
        .trimmed()
        .toUpper();
}

// The administrator's password is accepted for each action, an access word only for its own. The
// password must arrive trimmed and in upper case, as the words are compared exactly. Where no word
// is set, only the administrator's password remains, since an empty word matches nothing.
bool password_accepted(const QString& password, DatabaseAction action) {
    if (is_admin_password(password)) return true;
    const char* name = action == DatabaseAction::Online     ? "online_access_word"
                       : action == DatabaseAction::Shutdown ? "shutdown_access_word"
                                                            : nullptr;
    if (!name) return false;
    const QString word = access_word(name);
    return !word.isEmpty() && password == word;
}

// The server part of a database address ("host" or "host/port"); empty for a local file.
QString server_of(const QString& database) {
    // A colon at position 1 belongs to a drive letter: "C:\data\firme.fdb" gives an empty server,
    // while "srv/3050:/data/firme.fdb" gives "srv/3050".
    const qsizetype colon = database.indexOf(u':');
    return colon > 1 ? database.left(colon) : QString();
}

// Takes both separators, because a path may come from a Windows or a Linux server. Without a
// separator both searches give -1, and -1 + 1 = 0 returns the whole text.
QString file_name_of(const QString& path) {
    return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

// With a server data folder set, the database itself is checked for the current year (-1);
// otherwise the file is looked for in the company's numbered folder under the installation folder.
bool documents_exist(int company) {
    const QString name = file_name_of(documents_database_path(company));
    if (!current_company().DBPath.isEmpty()) return company_database_ok(name, -1, company, QString());
    return QFileInfo::exists(installation_folder() + QString::number(company) + u'/' + name);
}

}  // namespace

// Asks for year, action and password, carries the action out and then tells the state of the
// current and the past years' databases together. Nothing happens when no company is selected.
void database_online_shutdown_dialog(Tform_zeti_v2& form) {
    const int company = form.selected_company();
    if (company < 1) return;
    const QString name = form.mtFirme().field(QStringLiteral("NAZIV")).value().toString().trimmed();
    const QString company_text = u'(' + QString::number(company) + QStringLiteral(") ") + name;
    const bool documents = documents_exist(company);
    const QString list_text = documents ? QStringLiteral("Merko-Podatki, Merko-Priloge in Merko-Dokumenti.")
                                        : QStringLiteral("Merko-Podatki in Merko-Priloge.");
    // The list is shared by the program, so it is cleared before the search fills it for this
    // company.
    past_year_databases().clear();
    find_past_year_databases(company);
    std::vector<int> years;
    // Entry 0 is passed over, so a list of three entries gives two past years, and the year choice
    // appears only from two entries on.
    for (std::size_t i = 1; i < past_year_databases().size(); ++i) years.push_back(past_year_databases()[i].Leto);
    const bool year_choice = past_year_databases().size() >= 2;
    const QString year_words = year_choice ? QStringLiteral(" za leto") : QString();

    // The dialog writes the user's choices into these variables, so they are declared before it
    // and outlive it.
    int year_index = 0;
    int action = 0;
    QString password;
    paramdialog::TForm_ekran dialog(&form, QStringLiteral("Baza podjetja OnLine/ShutDown (Admin)"));
    dialog.dodaj_text(QStringLiteral("-"));
    dialog.dodaj_text(QStringLiteral("Podjetje: ") + company_text);
    dialog.dodaj_text(QStringLiteral("-"));
    dialog.dodaj_text(QStringLiteral("Pri zagonu ali ustavitvi podatkovnih baz podjetja se bodo zagnale"));
    dialog.dodaj_text(QStringLiteral("ali odklopile podatkovne baze ") + list_text);
    dialog.dodaj_text(QStringLiteral("-"));
    if (year_choice) {
        // The current year takes index 0, which shifts the past years by one against the vector
        // years.
        QStringList items{QStringLiteral("Podatki za tekoče leto")};
        for (int y : years) items << QStringLiteral("Podatki za leto ") + QString::number(y);
        dialog.dodaj_text(QStringLiteral(" "));
        dialog.add_combobox(QStringLiteral("Podatki za leto"), items, year_index, 0);
    }
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.add_radiogroup(QStringLiteral("Kaj naredim"),
                          {QStringLiteral("Informacija o bazah (OnLine/ShutDown)"),
                           QStringLiteral("Ruvur baze podjetja") + year_words + QStringLiteral(" (Baza-OnLine)"),
                           QStringLiteral("Odklop baze podjetja") + year_words + QStringLiteral(" (Baza-ShutDown)")},
                          action, 0, true);
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.add_password(QStringLiteral("Geslo uporabnika Admin"), password, QString(), 20);
    dialog.dodaj_text(QStringLiteral(" "));

    int year = -1;
    QString year_text;
    DatabaseAction what = DatabaseAction::Information;
    // A refused password or a declined question shows the dialog again with the entries still held
    // in the variables. Year and year text are set anew in each round, because the user may have
    // changed the choice meanwhile.
    for (;;) {
        if (dialog.ShowModal() == paramdialog::kPrekini) return;
        what = action == 1 ? DatabaseAction::Online : action == 2 ? DatabaseAction::Shutdown : DatabaseAction::Information;
        password = password.trimmed().toUpper();
        year = -1;
        year_text.clear();
        // With years 2023 and 2022, index 2 leads to years[1], that is 2022; index 0 leaves year
        // at -1, the current year.
        if (year_choice && year_index >= 1 && year_index <= int(years.size())) {
            year = years[std::size_t(year_index - 1)];
            year_text = QStringLiteral(" za leto ") + QString::number(year);
        }
        // Information changes nothing, so it needs neither a password nor a confirmation.
        if (what == DatabaseAction::Information) break;
        if (!password_accepted(password, what)) {
            dialog.javi_napako(admin_password_refusal(), &password);
            continue;
        }
        const QString question = what == DatabaseAction::Online
                                     ? QStringLiteral("Ali lahko zaženem podatkovne baze") + year_text +
                                           QStringLiteral(" (Baza-OnLine)?")
                                     : QStringLiteral("Ali zares lahko USTAVIM podatkovne baze") + year_text +
                                           QStringLiteral(" (Baza-ShutDown)?");
        if (ask_confirmation(question)) break;
    }

    TSplash spl;
    spl.Init(QStringLiteral("Trenutek..."));
    // Without a companies connection the address stays empty, and so does the server name in the
    // service login.
    const QString companies = form.baza_firme() ? form.baza_firme()->definition().param(QStringLiteral("DATABASE")) : QString();
    // The service calls log in as Sysdba, independent of the password typed in the dialog, which
    // only decides whether the action may start.
    const DatabaseLogin& sysdba = database_login(TUporabnik::Sysdba);
    const db::ServiceLogin login{server_of(companies), sysdba.user, sysdba.password};
    QString error;
    spl.SetText(QStringLiteral("Baza-Podatki") + year_text +
                    (what == DatabaseAction::Online     ? QStringLiteral(": OnLine...")
                     : what == DatabaseAction::Shutdown ? QStringLiteral(": ShutDown...")
                                                        : QStringLiteral(": Test-OnLine...")),
                true);
    // The action comes first and the states are read afterwards, so the report tells what the
    // server really shows. The documents database belongs to the current year only and is left out
    // for a past one.
    const QString report =
        change_database_state(login, company_database_paths(companies, company, year, documents && year < 1), what, year_text, &error);
    QString others;
    spl.SetText(QStringLiteral("Baza-Podatki: Test-OnLine..."), true);
    // For the current year the report above already has these lines; after an action on a past
    // year they are added here.
    if (year >= 1)
        others += change_database_state(login, company_database_paths(companies, company, -1, documents),
                                        DatabaseAction::Information, QString());
    // Each state is found by a test opening that first waits 200 ms. Information for the current
    // year with documents and two past years makes 3 + 2 + 2 = 7 openings, at least 1.4 seconds,
    // which is why the splash stays up until here.
    for (int y : years)
        others += change_database_state(login, company_database_paths(companies, company, y, false),
                                        DatabaseAction::Information, QStringLiteral(" za leto ") + QString::number(y));
    spl.Done();

    QString text = QStringLiteral("Baze podjetja: ") + company_text + u':' + kCrLf;
    if (what == DatabaseAction::Online) text += QStringLiteral("Ruvur podatkovnih baz (Baza-OnLine)") + kCrLf + report + kCrLf;
    if (what == DatabaseAction::Shutdown)
        text += QStringLiteral("Ustavitev podatkovnih baz (Baza-ShutDown)") + kCrLf + report + kCrLf;
    text += QStringLiteral("Stanje podatkovnih baz: ") + kCrLf + report + kCrLf + others;
    // A failed service call does not suppress the states listed above; its text is only added at
    // the end.
    if (!error.isEmpty()) text += kCrLf + QStringLiteral("Opis napake: ") + error;
    show_info(text);
}

// Lets the user pick one of the installations found and stores its tools folder. Without any
// installation it warns and ends before the dialog is built.
void firebird_path_dialog(Tform_zeti_v2& form) {
    const std::vector<FirebirdInstallation> found = find_firebird_installations(default_firebird_base_folders());
    if (found.empty()) {
        show_warning(QStringLiteral("POZOR!\r\nNa disku nisem našel nobene instalacije Firebirda."));
        return;
    }
    // Code 0 and an empty address stand for a companies database that is not connected; the dialog
    // still opens then.
    int code = 0;
    QString companies;
    if (db::Connection* c = form.baza_firme(); c && c->connected()) {
        refresh_company_server_info(c, false);
        code = firebird_version_code(current_company().IBInfo);
        companies = c->definition().param(QStringLiteral("DATABASE"));
    }
    // The items keep the order of found, so the chosen index can be used directly on found.
    QStringList items;
    for (const FirebirdInstallation& f : found)
        items << QStringLiteral("Firebird V-") + f.version + QStringLiteral(" (") + f.tools_folder + u')';
    const QString stored = read_setting(QStringLiteral("Firebird"), QStringLiteral("MapaOrodij"), QString(), true,
                                        RegistryRoot::Default, true)
                               .toString();
    // Preselects the folder already stored. The texts must be identical, otherwise the first
    // installation stays chosen.
    int choice = 0;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].tools_folder == stored) choice = int(i);

    paramdialog::TForm_ekran dialog(&form, QStringLiteral("Zapis FIREBIRD poti v Register"));
    add_database_version_lines(dialog, code, QString(), QString(), QString(), true, companies);
    dialog.dodaj_text(QStringLiteral("V računalniku sem našel naslednje instalacije:"));
    for (const QString& item : items) dialog.dodaj_text(QStringLiteral(" - ") + item);
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.dodaj_text(QStringLiteral("Izberi FB verzijo, katere POT naj zapišem v nastavitev \"MapaOrodij\""));
    dialog.dodaj_text(QStringLiteral("(mapa orodij Firebirda, ki jih uporablja Zeter)"));
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.add_radiogroup(QStringLiteral("Izberi FB verzijo:"), items, choice, choice, true);
    if (dialog.ShowModal() == paramdialog::kPrekini) return;
    // Guards the index into found in case the dialog returns without a valid choice.
    if (choice < 0 || choice >= int(found.size())) return;
    const QString folder = found[std::size_t(choice)].tools_folder;
    bool changed = false;
    if (!write_firebird_location(folder, &changed)) return;  // the store has shown its error
    // The flag changed separates a newly written path from one that was already stored, so the
    // user sees which of the two happened.
    show_info((changed ? QStringLiteral("Pot orodij Firebirda je zapisana v nastavitev \"MapaOrodij\":\r\n")
                       : QStringLiteral("Nastavitev \"MapaOrodij\" že ima to pot orodij Firebirda:\r\n")) +
              folder);
}

}  // namespace zeter
