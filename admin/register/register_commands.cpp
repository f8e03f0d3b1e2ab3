/*
 * Holds the table of the main form's commands and runs them. A row leads either directly to a
 * function or to a slot of the shared MainFormOperations object, which is filled from elsewhere.
 * run_register_command tries the function, then the slot, and tells the user when neither is
 * there. The slots are also enrolled as registration points at program start, under names that
 * must agree with the ids in the table.
 */
#include "admin/register/register_commands.h"

#include "admin/database_state_dialog.h"
#include "admin/moves/company_names_copy.h"
#include "admin/moves/company_number_move.h"
#include "admin/moves/database_authorization.h"
#include "admin/moves/hidden_folder_move.h"
#include "admin/moves/service_table_view.h"
#include "admin/moves/version_check_reset.h"
#include "admin/register/company_commands.h"
#include "admin/register/data_commands.h"
#include "admin/register/service_mode.h"
#include "admin/working_folder_dialog.h"
#include "core/registration/registration_points.h"
#include "core/ui/messages.h"

namespace zeter {

// The one object that everybody fills and reads. Being a local static it is made on the first
// call, so code that fills a slot during static initialisation can do so whatever order the source
// files are initialised in. It is returned by reference, so a slot filled later is seen by the
// next command that runs.
MainFormOperations& main_form_operations() {
    static MainFormOperations operations;
    return operations;
}

namespace {

using O = MainFormOperations;

// One word gives both the point's name and the slot to test: ZETER_ENROL(transfer) enrols
// "main_form.transfer" with a test of the member transfer. The lambda looks at the slot when it is
// called and not at enrolment, so a slot that is filled afterwards still counts as present. A
// command that uses a slot needs an id equal to the member's name, because run_register_command
// builds the point's name from the id.
#define ZETER_ENROL(member) \
    enrol_registration_point("main_form." #member, [] { return bool(main_form_operations().member); })

// The array exists for its initialisers, which enrol the points before main() starts; its values
// are not read, hence maybe_unused. A new slot in MainFormOperations needs a line here as well as
// its row in the table.
[[maybe_unused]] const bool g_register_commands_enrolled[] = {
    ZETER_ENROL(version_change_internet),
    ZETER_ENROL(new_program_versions),
    ZETER_ENROL(shared_passwords_v2),
    ZETER_ENROL(shared_passwords_v2_setup),
    ZETER_ENROL(shared_passwords_v3),
    ZETER_ENROL(shared_passwords_v3_setup),
    ZETER_ENROL(shared_password_settings),
    ZETER_ENROL(shared_user_base),
    ZETER_ENROL(change_sysdba),
    ZETER_ENROL(backup_copies),
    ZETER_ENROL(archive_schedule_settings),
    ZETER_ENROL(reindex_company),
    ZETER_ENROL(restore_from_archive),
    ZETER_ENROL(archive_on_server),
    ZETER_ENROL(transfer),
    ZETER_ENROL(partial_transfer),
    ZETER_ENROL(rename_fdb_archive_restore),
    ZETER_ENROL(rename_fdb),
    ZETER_ENROL(archive_restore_sysdba),
    ZETER_ENROL(reindex_all),
    ZETER_ENROL(restore_names_from_archive),
    ZETER_ENROL(archive_companies_database),
    ZETER_ENROL(restore_companies_database),
    ZETER_ENROL(archive_shared_database),
    ZETER_ENROL(restore_shared_database),
    ZETER_ENROL(archive_all_old_server),
    ZETER_ENROL(restore_all_new_server),
    ZETER_ENROL(archive_restore_all_new_server),
    ZETER_ENROL(restore_all_fb50),
    ZETER_ENROL(archive_restore_all_embedded),
};

#undef ZETER_ENROL

}  // namespace

// A row gives the id, caption, keys, place, function and slot, in that order. Rows served by a
// slot have nullptr for the function, and separators have neither. Several keys are parted by a
// semicolon, as in "Return; Enter", and an empty text means no key. A function may stand in more
// than one row: switch_service_mode is both a button and a menu entry, and install_merko_user_fb
// has a key and a menu entry. Ids must stay unique, since a search stops at the first match.
const std::vector<RegisterCommand>& register_commands() {
    using P = CommandPlace;
    // Buttons stand in the bottom panel in this order; F9 and Esc at its right edge.
    static const std::vector<RegisterCommand> commands = {
        {"new_company", "F2 Vnos novega podjetja", "F2", P::Button, &new_company},
        {"edit_company", "Enter Popravi naziv", "Return; Enter", P::Button, &edit_company},
        {"delete_company", "F7 Brisanje", "F7", P::Button, &delete_company},
        {"remove_company_from_list", "", "Alt+F7", P::KeyOnly, &remove_company},
        {"toggle_inactive", "Neaktivno", "", P::Button, &toggle_inactive},
        {"name_view", "Prikaz naziva; DŠ; Matična; Tip-Var-Arh", "", P::Button, &show_name_view},
        {"past_years_view", "Prikaz preteklih let", "", P::Button, &show_past_years_view},
        {"print_companies", "F5 Tiskaj podjetja", "F5", P::Button, &print_companies},
        {"data_menu", "F6 Delo s podatki", "F6", P::Button, &open_data_menu},
        {"misc_menu", "&Razno", "Alt+R", P::Button, &open_misc_menu},
        {"version_change_internet", "F3 Nova verzija (internet)", "F3", P::Button, nullptr, &O::version_change_internet},
        {"shared_passwords_v2", "Skupna Gesla", "", P::Button, nullptr, &O::shared_passwords_v2},
        {"shared_passwords_v3", "Skup. gesla V3", "", P::Button, nullptr, &O::shared_passwords_v3},
        {"service_mode", "Servis. obdelave", "", P::Button, &switch_service_mode},
        {"save", "F9  Shrani", "F9", P::Button, &save_and_leave},
        {"leave", "ESC  Izhod", "Esc", P::Button, &leave_without_saving},
        {"help", "", "F1", P::KeyOnly, &open_help},
        {"merko_user_fb", "", "Ctrl+Alt+F", P::KeyOnly, &install_merko_user_fb},
        {"merko_user_ib", "", "Ctrl+Alt+I", P::KeyOnly, &install_merko_user_ib},
        {"public_user", "", "Ctrl+Alt+P", P::KeyOnly, &install_public_user},

        {"backup_copies", "Kopija podatkov", "", P::DataMenu, nullptr, &O::backup_copies},
        {"archive_schedule_settings", "Avtomatski arhiv", "", P::DataMenu, nullptr, &O::archive_schedule_settings},
        {"reindex_company", "Reindeks podjetja (merko, priloge, firme, leta)", "", P::DataMenu, nullptr,
         &O::reindex_company},
        {"restore_from_archive", "Restavriranje iz varnostnega arhiva", "", P::DataMenu, nullptr,
         &O::restore_from_archive},
        {"archive_on_server", "Arhiviram na serverju", "", P::DataMenu, nullptr, &O::archive_on_server},
        {"transfer", "Prenos podatkov na drug cilj", "", P::DataMenu, nullptr, &O::transfer},
        {"partial_transfer", "Delni prenos podatkov na drug cilj", "", P::DataMenu, nullptr, &O::partial_transfer},
        {"rename_fdb_archive_restore", "Preimenovanje v končnico FDB (Arhiv/Restore)", "", P::DataMenu, nullptr,
         &O::rename_fdb_archive_restore},
        {"rename_fdb", "Preimenovanje v končnico FDB (Rename)", "", P::DataMenu, nullptr, &O::rename_fdb},
        {"archive_restore_sysdba", "Arhiv/Restore za iKavo (SysDba/Merko)", "", P::DataMenu, nullptr,
         &O::archive_restore_sysdba},
        {"move_company_number", "Premik podjetja na &Novo številko", "Alt+N", P::DataMenu, &move_company_to_new_number},
        {"reindex_all", "Reindeks vseh podjetij (merko, priloge, firme, skupna)", "", P::DataMenu, nullptr,
         &O::reindex_all},
        {"copy_names_from_parameters", "Prepis nazivov podjetij iz parametrov programa", "", P::DataMenu,
         &copy_company_names_from_parameters},
        {"restore_names_from_archive", "Restore nazivov podjetij iz skupnega varnost. arhiva", "", P::DataMenu,
         nullptr, &O::restore_names_from_archive},
        {"archive_companies_database", "Arhiviranje podatkovne baze Firme", "", P::DataMenu, nullptr,
         &O::archive_companies_database},
        {"restore_companies_database", "Restavriranje podatkovne baze Firme", "", P::DataMenu, nullptr,
         &O::restore_companies_database},
        {"archive_shared_database", "Arhiviranje podatkovne baze Skupna", "", P::DataMenu, nullptr,
         &O::archive_shared_database},
        {"restore_shared_database", "Restavriranje podatkovne baze Skupna", "", P::DataMenu, nullptr,
         &O::restore_shared_database},
        {"working_folder", "Nastavitev delovne mape Merko programov (Admin)", "", P::DataMenu, working_folder_dialog},
        {"shared_user_base", "Vklop skupne baze uporabnikov podjetij (Admin)", "", P::DataMenu, nullptr,
         &O::shared_user_base},
        {"hidden_data_folder", "Premik podatkovnih baz v skrito mapo (Admin)", "", P::DataMenu,
         &move_databases_to_hidden_folder_command},
        {"shared_password_settings", "Nastavitev parametrov za skupna gesla", "", P::DataMenu, nullptr,
         &O::shared_password_settings},
        {"file_sizes", "Velikost &Datotek", "Alt+D", P::DataMenu, &show_file_sizes},
        {"connected_users_companies", "Kdo je v programih (&Merko.fdb)", "Alt+V", P::DataMenu, &show_company_users},
        {"connected_users_shared", "Kdo je v programih (&Skupna.fdb)", "Alt+S", P::DataMenu, &show_register_users},
        {"databases_in_upgrade", "Baze v nadgradnji/preverjanju verzije", "", P::DataMenu, &databases_in_upgrade_command},
        {"service_table_view", "Servisni pregled tabel (Admin)", "", P::DataMenu, &service_table_view_command},
        {"database_online_shutdown", "Baza Online/Shutdown (Admin)", "", P::DataMenu, database_online_shutdown_dialog},

        {"new_program_versions", "Nove verzije programov", "", P::MiscMenu, nullptr, &O::new_program_versions},
        {"misc_separator_1", "-", "", P::Separator},
        {"add_merko_user", "Dodajanje uporabnika MERKO", "", P::MiscMenu, &install_merko_user_fb},
        {"add_public_user", "Dodajanje uporabnika PUBLIC", "", P::MiscMenu, &install_public_user},
        {"misc_separator_2", "-", "", P::Separator},
        {"firebird_path", "Zapis FIREBIRD poti v Register", "", P::MiscMenu, firebird_path_dialog},
        {"misc_separator_3", "-", "", P::Separator},
        {"change_sysdba", "Spreminjanje SYSDBA uporabnika", "", P::MiscMenu, nullptr, &O::change_sysdba},
        {"misc_separator_4", "-", "", P::Separator},
        {"archive_all_old_server", "Arhiviranje vseh podjetij (star FB)", "", P::MiscMenu, nullptr,
         &O::archive_all_old_server},
        {"restore_all_new_server", "Restavriranje vseh podjetij (nov FB)", "", P::MiscMenu, nullptr,
         &O::restore_all_new_server},
        {"archive_restore_all_new_server", "Arhiv-Restore vseh podjetij (nov FB)", "", P::MiscMenu, nullptr,
         &O::archive_restore_all_new_server},
        {"restore_all_fb50", "Restavriranje vseh podjetij (FB-5.0)", "", P::MiscMenu, nullptr, &O::restore_all_fb50},
        {"misc_separator_5", "-", "", P::Separator},
        {"archive_restore_all_embedded", "Arhiv-Restore vseh (Embedded / FB-4)", "", P::MiscMenu, nullptr,
         &O::archive_restore_all_embedded},
        {"misc_separator_6", "-", "", P::Separator},
        {"database_authorization", "Avtorizacija podatkovne baze", "", P::MiscMenu, &database_authorization_command},
        {"misc_separator_7", "-", "", P::Separator},
        {"service_mode_menu", "Vklop/Izklop servisnih obdelav", "", P::MiscMenu, &switch_service_mode},
    };
    // The table is built once and is constant, so references and pointers to its rows stay valid
    // until the program ends.
    return commands;
}

// The comparison is case-sensitive. An unknown id gives nullptr, which the caller has to test
// before using the row.
const RegisterCommand* find_register_command(const QString& id) {
    for (const RegisterCommand& c : register_commands())
        if (id == QLatin1String(c.id)) return &c;
    return nullptr;
}

// The caption is read as UTF-8 because it holds Slovenian letters. Its & only marks the access key
// and is taken out, so "&Razno" appears as "Razno".
QString command_unavailable_text(const RegisterCommand& command) {
    QString caption = QString::fromUtf8(command.caption).remove(u'&');
    // Commands reached by key alone have no caption and are named by their keys, for example
    // "Alt+F7".
    if (caption.isEmpty()) caption = QString::fromLatin1(command.keys);
    return u'"' + caption + QStringLiteral("\" ni na voljo.\r\n\r\n") + function_unavailable_text();
}

// True means that a handler was called, not that its work succeeded or that the user went through
// with it; false means that the message below was shown instead.
bool run_register_command(const RegisterCommand& command, Tform_zeti_v2& form) {
    // A function in the row goes first, so a slot in the same row would not be reached.
    if (command.run) {
        command.run(form);
        return true;
    }
    // This is a pointer to a member and tells which slot the row uses; whether that slot has been
    // filled is tested separately below.
    if (command.operation) {
        // Read from the shared object at each run, so the table itself never has to change when a
        // slot is filled.
        const CommandOperation& operation = main_form_operations().*command.operation;
        if (operation) {
            operation(form);
            return true;
        }
        // For the row "transfer" this gives "main_form.transfer", the name enrolled above. The
        // temporary byte array behind constData() lives until the end of this statement, so the
        // pointer is good for the duration of the call.
        point_unavailable(QStringLiteral("main_form.%1").arg(QLatin1String(command.id)).toLatin1().constData());
    }
    // Reached with an empty slot and also by a row that has neither function nor slot; only the
    // empty slot is reported as a point first.
    show_info(command_unavailable_text(command));
    return false;
}

}  // namespace zeter
