/*
 * Carries one batch command from the main form to its log. It gathers what the form and the
 * companies connection know into a context, lets the dialog turn that into choices, reads the
 * companies of the chosen range into memory and hands both to the run. The order matters: the
 * connection must be open for the server version and the company list, while the run may close it
 * at will through the callbacks it gets.
 */
#include "backup/batch/batch_commands.h"

#include "admin/company_register.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/register/company_commands.h"
#include "backup/batch/batch_dialog.h"
#include "backup/batch/batch_log.h"
#include "backup/batch/batch_run.h"
#include "admin/firebird_versions.h"
#include "core/paths/local_disk.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/ini_values.h"
#include "core/server/server_info.h"
#include "core/state/company_state.h"
#include "core/system/sleep.h"
#include "core/ui/splash.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/dialogs/file_viewer.h"
#include "forms/dialogs/form_file_view.h"

#include <QTableView>

namespace zeter {

namespace {

QString selected_name(Tform_zeti_v2& form) {
    memdata::MemDataset& t = form.mtFirme();
    if (t.is_empty()) return {};
    return t.field(QStringLiteral("NAZIV")).as_string().trimmed();
}

// These four modes show their log only after an error; the others also show it after a run without
// one, and only those others go on to the ini write.
bool log_always_shown(BatchMode mode) {
    return mode != BatchMode::ReindexCompany && mode != BatchMode::ArchiveRestoreSysdba &&
           mode != BatchMode::ArchiveAlone && mode != BatchMode::RestoreAlone;
}

}  // namespace

void show_batch_log(const QString& path) {
    Tform_file_view view;
    view.buf->Open(path);
    view.show_from_line(last_run_line(view.buf->toPlainText().split(u'\n')));
    view.exec();
}

bool reindex_archive_restore_companies(Tform_zeti_v2& form, BatchMode mode, const QString& kinds) {
    const QString folder = installation_folder();
    db::Connection* companies_connection = form.baza_firme();
    try {
        if (companies_connection && !companies_connection->connected()) companies_connection->open();
    } catch (const db::DbException&) {
        // The version stays unknown.
    }
    if (mode == BatchMode::RenameByRestore &&
        !check_local_installation(folder, QStringLiteral("Reindex podatkovnih baz"), true))
        return false;
    BatchDialogContext context;
    context.installation_folder = folder;
    context.company = form.selected_company();
    context.company_name = selected_name(form);
    // The dialog looks for capital letters, so "vp" has to become "VP" here to count.
    context.kinds = kinds.toUpper();
    const CompanyRange whole = register_company_range(form.mtFirme());
    context.first_company = whole.first;
    context.last_company = whole.last;
    // Without a connection the server code and database name keep the context's initial values,
    // and the dialog is still shown.
    if (companies_connection && companies_connection->connected()) {
        refresh_company_server_info(companies_connection, false);
        context.server_code = firebird_version_code(current_company().IBInfo);
        context.companies_database = companies_connection->definition().param(QStringLiteral("DATABASE"));
    }
    BatchChoices choices;
    if (!ask_batch_choices(mode, context, choices)) {
        if (form.grid()) form.grid()->setFocus();
        return false;
    }

    // Read before the run starts, because the run can close the connection this list comes from.
    std::unique_ptr<memdata::MemDataset> companies = form.query_companies(choices.from, choices.to, false);
    if (!companies) {  // the query told its error; nothing was touched
        if (form.grid()) form.grid()->setFocus();
        return false;
    }
    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."));
    splash.AllowCancel();
    // With no companies connection both callbacks do nothing, so the run can call them without
    // asking.
    auto disconnect = [&] {
        if (!companies_connection) return;
        companies_connection->close();
        sleep_ms(1000);
    };
    auto reconnect = [&] {
        if (!companies_connection) return;
        try {
            companies_connection->open();
        } catch (const db::DbException&) {
            // Reconnected by the next operation that needs it.
        }
    };
    const BatchRunResult result = run_batch(choices, folder, *companies, &splash, disconnect, reconnect);
    splash.Done();
    // Leaves before the log viewer and the list reload; the caller sees false, as after a run with
    // errors.
    if (!result.opened) return false;
    if (result.errors || log_always_shown(mode)) show_batch_log(result.log_path);
    if (log_always_shown(mode) && !result.errors) {
        QString ext;
        // A failed ini write is swallowed and does not change the result, which depends on the
        // run's errors alone.
        try {
            ini_value_read_write(folder + QStringLiteral("merko.ini"), kIniWrite, QStringLiteral("DBEXT"), ext,
                                 QStringLiteral("PARAMS"), QStringLiteral("fdb"));
        } catch (const IniFileError&) {
        }
    }
    // A restored companies database: the list shows what it holds now.
    if (choices.companies_db && cycle_kind(mode) == CycleKind::Restore) reload_company_list(form);
    if (form.grid()) form.grid()->setFocus();
    return !result.errors;
}

}  // namespace zeter
