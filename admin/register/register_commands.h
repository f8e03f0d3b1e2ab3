#pragma once
// Every command of the main form's company register as data: its caption, keys, where it
// stands (a button of the bottom panel, a key only, the data menu or the miscellaneous
// menu) and what runs it. The form builds its buttons, menus and shortcuts from this one
// table. A command done in this library names its function; one done by a library above
// names its registration point in MainFormOperations; a command with neither is not
// available yet and says so.

#include <QString>

#include <functional>
#include <vector>

namespace zeter {

class Tform_zeti_v2;

// Separator: a line of the miscellaneous menu.
enum class CommandPlace { Button, KeyOnly, DataMenu, MiscMenu, Separator };

using CommandHandler = void (*)(Tform_zeti_v2& form);
using CommandOperation = std::function<void(Tform_zeti_v2& form)>;

// The commands that libraries above this one carry out; each is a registration point,
// filled in that library's register_<library>().
struct MainFormOperations {
    CommandOperation version_change_internet;   // F3
    CommandOperation new_program_versions;      // copy new versions from a folder
    // The shared-password administrations; _setup: the switch-on dialog first.
    CommandOperation shared_passwords_v2;
    CommandOperation shared_passwords_v2_setup;
    CommandOperation shared_passwords_v3;
    CommandOperation shared_passwords_v3_setup;
    CommandOperation shared_password_settings;
    CommandOperation shared_user_base;
    CommandOperation change_sysdba;
    CommandOperation backup_copies;
    CommandOperation archive_schedule_settings;
    CommandOperation reindex_company;
    CommandOperation restore_from_archive;
    CommandOperation archive_on_server;
    CommandOperation transfer;
    CommandOperation partial_transfer;
    CommandOperation rename_fdb_archive_restore;
    CommandOperation rename_fdb;
    CommandOperation archive_restore_sysdba;
    CommandOperation reindex_all;
    CommandOperation restore_names_from_archive;
    CommandOperation archive_companies_database;
    CommandOperation restore_companies_database;
    CommandOperation archive_shared_database;
    CommandOperation restore_shared_database;
    CommandOperation archive_all_old_server;
    CommandOperation restore_all_new_server;
    CommandOperation archive_restore_all_new_server;
    CommandOperation restore_all_fb50;
    CommandOperation archive_restore_all_embedded;
};

MainFormOperations& main_form_operations();

struct RegisterCommand {
    const char* id;       // stable name, also the QAction's object name
    const char* caption;  // UTF-8; empty for a key-only command
    // Shortcuts in QKeySequence's portable text, alternatives split by "; ".
    const char* keys;
    CommandPlace place;
    CommandHandler run = nullptr;                                   // done in this library
    CommandOperation MainFormOperations::*operation = nullptr;      // done above it
};

const std::vector<RegisterCommand>& register_commands();
const RegisterCommand* find_register_command(const QString& id);

// Runs the command on the form; a command nothing carries out yet shows "not yet
// available" with its caption. False when it was not available.
bool run_register_command(const RegisterCommand& command, Tform_zeti_v2& form);

// The box text of a command not available yet.
QString command_unavailable_text(const RegisterCommand& command);

}  // namespace zeter
