#include "backup/batch/register_batch_archive.h"

#include "admin/batch_operations.h"
#include "admin/data_folder.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/register/register_commands.h"
#include "backup/batch/batch_commands.h"
#include "backup/batch/batch_run.h"
#include "backup/batch/rename_to_fdb.h"
#include "backup/database_archiver.h"
#include "backup/restore_unit.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/folder_slash.h"
#include "core/state/company_state.h"
#include "core/system/data_folder_lock.h"
#include "core/system/sleep.h"
#include "core/ui/messages.h"

#include <QTableView>

namespace zeter {

namespace {

CommandOperation batch_command(BatchMode mode, const char* kinds = "") {
    return [mode, kinds](Tform_zeti_v2& form) {
        reindex_archive_restore_companies(form, mode, QString::fromLatin1(kinds));
    };
}

// The menu's rename: the companies of the register; the companies connection stays closed.
void rename_from_menu(Tform_zeti_v2& form) {
    RenameOptions o;
    o.installation_folder = installation_folder();
    std::unique_ptr<memdata::MemDataset> companies = form.query_companies(0, 0, false);
    if (!companies) {  // the query told its error
        if (form.grid()) form.grid()->setFocus();
        return;
    }
    for (companies->first(); !companies->eof(); companies->next())
        if (!companies->field(QStringLiteral("NAZIV")).as_string().trimmed().isEmpty())
            o.companies.push_back(companies->field(QStringLiteral("SIFRA")).as_integer());
    if (o.companies.empty()) o.companies.push_back(0);
    o.before_companies_db = [&form] {
        if (!form.baza_firme()) return;
        form.baza_firme()->close();
        sleep_ms(1000);
    };
    const RenameOutcome outcome = rename_databases_to_fdb(o);
    if (outcome.ran && !outcome.ok) show_batch_log(outcome.log_path);
    if (outcome.ran && outcome.ok)
        show_info(rename_outcome_text(outcome, o.installation_folder));
    if (form.grid()) form.grid()->setFocus();
}

// After a companies database of Firebird 2.x was made anew: the restore for the new server
// of the databases the letters name, from their archives in the data folder.
bool restore_all_for_new_server(Tform_zeti_v2& form, const QString& letters) {
    return reindex_archive_restore_companies(form, BatchMode::RestoreNewServer, letters);
}

// PREIMENUJ_FDB: every numbered company folder.
bool rename_unattended() {
    RenameOptions o;
    o.installation_folder = installation_folder();
    o.unattended = true;
    return rename_databases_to_fdb(o).ok;
}

// What killed restores left: finished or undone, and said (a message with a window, a line
// of the error output without one).
void finish_interrupted_restores(const QString& data_folder) {
    const QString data = with_slash(data_folder);
    DataFolderLock lock;
    if (!lock.take_for_recovery(data, QStringLiteral("obnova prekinjenih restavriranj")).isEmpty()) return;
    // The databases of a server's data folder of this computer are finished there.
    const QString server_folder =
        current_company().DBPath.isEmpty() ? QString() : DatabaseArchiver(data, settings_ini_path()).local_database_folder(0);
    const QStringList told = finish_restore_journals(data, server_folder);
    lock.release();
    if (!told.isEmpty()) show_warning(told.join(QStringLiteral("\r\n")));
}

}  // namespace

void register_batch_archive() {
    batch_operations().rename_databases = rename_unattended;
    batch_operations().restore_all_for_new_server = restore_all_for_new_server;
    batch_operations().recover_interrupted_runs[QStringLiteral("batch")] = [](const QString& data_folder) {
        finish_interrupted_restores(data_folder);
        recover_interrupted_reindexes(data_folder);
    };
    MainFormOperations& o = main_form_operations();
    o.reindex_company = batch_command(BatchMode::ReindexCompany);
    o.rename_fdb_archive_restore = batch_command(BatchMode::RenameByRestore);
    o.archive_restore_sysdba = batch_command(BatchMode::ArchiveRestoreSysdba);
    o.reindex_all = batch_command(BatchMode::ReindexAll);
    o.archive_all_old_server = batch_command(BatchMode::ArchiveOldServer);
    o.restore_all_new_server = batch_command(BatchMode::RestoreNewServer);
    o.archive_restore_all_new_server = batch_command(BatchMode::ArchiveRestoreNewServer);
    o.archive_companies_database = batch_command(BatchMode::ArchiveAlone, "F");
    o.archive_shared_database = batch_command(BatchMode::ArchiveAlone, "S");
    o.restore_companies_database = batch_command(BatchMode::RestoreAlone, "F");
    o.restore_shared_database = batch_command(BatchMode::RestoreAlone, "S");
    o.restore_all_fb50 = batch_command(BatchMode::RestoreFb50, "VP");
    o.rename_fdb = rename_from_menu;
}

}  // namespace zeter
