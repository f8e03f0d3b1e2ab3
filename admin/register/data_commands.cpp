/*
 * Binds the delete and report commands to the main form: it gathers what they need from the form
 * and hands it on. Both deletions go through delete_current, which differs only in the function it
 * runs, while the reports on companies first query the list and stop when that fails.
 */
#include "admin/register/data_commands.h"

#include "admin/attachments/connected_users.h"
#include "admin/delete/company_delete.h"
#include "admin/files/file_sizes_report.h"
#include "admin/main_form.h"
#include "admin/register/company_commands.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "forms/binding/dataset_table_model.h"

#include <QTableView>

namespace zeter {

namespace {

// The result points into the form, and save_register holds it by reference, so it must not outlive
// the form. Without a companies connection the name is empty.
CompanyDeletion deletion_of(Tform_zeti_v2& form) {
    CompanyDeletion d;
    d.firme_connection = form.baza_firme() ? form.baza_firme()->name() : QString();
    d.companies = &form.mtFirme();
    d.save_register = [&form] { return save_register_edits(form); };
    d.ok_user_skupna_gesla = &form.OkUserSkupnaGesla;
    return d;
}

using Deletion = bool (*)(const CompanyDeletion&, int, const QString&);

// Does nothing without a selected company. The result of run is not looked at, as the list is
// reloaded either way.
void delete_current(Tform_zeti_v2& form, Deletion run) {
    const int company = form.selected_company();
    if (company <= 0) return;
    // Read before run, which can take the row out of mtFirme; NAZIV would then no longer be this
    // company's.
    const QString name = form.mtFirme().field(QStringLiteral("NAZIV")).value().toString().trimmed();
    // Also after a failure: the row taken out of the list for the save is back in it.
    run(deletion_of(form), company, name);
    form.model()->reload();
    form.grid()->setFocus();
}

}  // namespace

void delete_company(Tform_zeti_v2& form) { delete_current(form, &delete_company_with_data); }

void remove_company(Tform_zeti_v2& form) { delete_current(form, &remove_company_from_list); }

void show_file_sizes(Tform_zeti_v2& form) {
    const auto companies = form.query_companies(0, 0, false);
    if (!companies) return;  // the query told its error
    report_file_sizes(*companies, &form);
}

void show_company_users(Tform_zeti_v2& form) {
    const auto companies = form.query_companies(0, 0, false);
    if (!companies) return;  // the query told its error
    report_company_attachments(*companies, u'V', true, &form);
}

void show_register_users(Tform_zeti_v2& form) { report_register_attachments(u'*', true, &form); }

}  // namespace zeter
