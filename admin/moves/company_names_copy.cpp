/*
 * Fills names and tax numbers in the register's working copy from the parameters in the companies'
 * own databases. The command applies the map setting again, asks for a range of numbers, collects
 * the SIFRA values in it, then opens one database at a time and edits the matching row. The reader
 * reports whether parameters were found separately from the name, so the loop can tell a row to
 * leave alone from one that may need a default name. The register's database is not written here:
 * a change only marks the form as modified.
 */
#include "admin/moves/company_names_copy.h"

#include "admin/company_connections.h"
#include "admin/company_register.h"
#include "admin/data_folder.h"
#include "admin/main_form.h"
#include "admin/map_setting.h"
#include "admin/moves/move_paths.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/paths/merko_ini.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/ui/messages.h"
#include "core/state/company_state.h"
#include "core/ui/splash.h"
#include "forms/binding/dataset_table_model.h"
#include "paramdialog/ekran/form_ekran.h"
#include "schema/companies/named_parameters.h"

#include <QDir>
#include <QFileInfo>

namespace zeter {

namespace {

// An empty name with read true means the parameters exist but hold no name; with read false the
// other fields carry no information.
struct NameFromParameters {
    bool read = false;  // the database opened and has its parameters
    QString name;
    QString tax_number;
};

NameFromParameters read_company_name(int company) {
    NameFromParameters out;
    const QString data = (hidden_data_folder().isEmpty() ? company_folder(company) : hidden_data_folder()) +
                         company_database_path(-1, company);
    // A hidden data folder may name a server's folder: the database is tried there.
    if (hidden_data_folder().isEmpty() && !QFileInfo::exists(data)) return out;
    std::unique_ptr<db::Connection> c;
    connect_company_database(company, c, false, u'M');
    // A database that does not open gives the same unread result as a missing file, so one bad
    // company does not stop the run.
    if (!c->connected()) return out;
    if (table_exists(QStringLiteral("PARAM"), c->name())) {
        auto param = [&](const char* name) {
            return read_param_value(QLatin1String(name), c->name(), QStringLiteral("PARAM"), QStringLiteral("OPIS")).trimmed();
        };
        out.read = true;
        out.name = param("NAZIV_PODJETJA");
        // The name for printouts stands in only when the main name is empty after trimming.
        if (out.name.isEmpty()) out.name = param("NAZIV_PODJETJA_ZA_IZPISE");
        out.tax_number = param("DAVCNA_STEVILKA");
    }
    disconnect_company_database(c);
    return out;
}

}  // namespace

void copy_company_names_from_parameters(Tform_zeti_v2& form) {
    TPodatkiPodjetja& cc = current_company();
    const QString ini = settings_ini_path();
    form.params_map = read_ini_value(ini, QStringLiteral("MAP"));
    // The final true states that the data is on a local disk, which skips the test for a MAP path
    // inside the program folder.
    apply_map_setting(form.params_map, form.params_ip, form.params_linux_dir, true);
    cc.driver_name = read_ini_value(ini, QStringLiteral("DRIVERNAME"));

    int from = 0;
    int to = 0;
    {
        paramdialog::TForm_ekran dialog(&form, QStringLiteral("Prepis nazivov podjetij iz parametrov programa (v firme.fdb)"));
        // The whole register, first to last company, unless the user narrows it.
        const CompanyRange whole = register_company_range(form.mtFirme());
        dialog.add_sif_firma(QStringLiteral("Od številke podjetja"), from, whole.first);
        dialog.add_sif_firma(QStringLiteral("Do številke podjetja"), to, whole.last);
        for (;;) {
            if (dialog.ShowModal() == paramdialog::kPrekini) return;
            // A zero upper number means no bound, so 5 to 0 is accepted here and becomes 5 to
            // kLastCompany below.
            if (to > 0 && to < from) {
                dialog.javi_napako(QStringLiteral("Prva številka podjetja večja od druge!"), &to);
                continue;
            }
            break;
        }
    }
    if (from < 1) from = 1;
    if (to < 1 || to > kLastCompany) to = kLastCompany;

    // Remembered because locate in the loop moves the current row of the same dataset; the grid is
    // brought back to this company at the end.
    const int current = form.selected_company();
    TSplash spl;
    spl.Init(QStringLiteral("Trenutek..."));
    spl.AllowCancel(QStringLiteral("&Prekinitev"));
    spl.SetText(QStringLiteral("Prepis nazivov podjetij..."), true);
    const QString ext = read_ini_value(ini, QStringLiteral("DBEXT"));
    if (!ext.isEmpty()) cc.dbExt = ext;
    auto companies = form.query_companies(from, to, false);
    memdata::MemDataset& t = form.mtFirme();
    // The numbers are copied out first, so the loop that edits the rows does not depend on the
    // query. A null query leaves the list empty and the summary reports zero.
    std::vector<int> numbers;
    if (companies)
        for (companies->first(); !companies->eof(); companies->next())
            numbers.push_back(companies->field(QStringLiteral("SIFRA")).value().toInt());
    spl.StepProgress(int(numbers.size()));
    bool changed = false;
    int copied = 0, without_parameters = 0;
    for (int n : numbers) {
        // Cancelling takes effect between companies; rows already posted stay, and the steps after
        // the loop still run.
        if (spl.Cancelled) break;
        spl.StepProgress(0, {.step = true});
        const NameFromParameters read = read_company_name(n);
        // A database without its parameters leaves the row's name as it is.
        if (!read.read || !t.locate(QStringLiteral("SIFRA"), {n})) {
            ++without_parameters;
            continue;
        }
        QString name = read.name;
        if (name.isEmpty()) {
            // An existing name is kept, and DAVCNA is then left alone too. Only a nameless row
            // gets a default: company 7 becomes Podjetje-007.
            if (!t.field(QStringLiteral("NAZIV")).as_string().trimmed().isEmpty()) continue;
            name = QStringLiteral("Podjetje-%1").arg(n, 3, 10, QLatin1Char('0'));
        }
        // Name and tax number go in as one edit: if any step fails, cancel drops both and the row
        // is not counted. An empty tax number is written as well.
        if (t.edit() && t.set_value(QStringLiteral("NAZIV"), name) &&
            t.set_value(QStringLiteral("DAVCNA"), read.tax_number) && t.post()) {
            changed = true;
            ++copied;
        } else
            t.cancel();
    }
    const bool cancelled = spl.Cancelled;
    spl.Done();
    if (changed) form.set_modified(true);
    form.model()->reload();
    if (current > 0) form.go_to_company(current);
    show_info(company_names_copy_summary(copied, without_parameters, cancelled));
}

// The two counts need not add up to the range: rows that kept their name for want of a new one,
// and rows whose edit failed, are in neither.
QString company_names_copy_summary(int copied, int without_parameters, bool cancelled) {
    QString text = cancelled ? QStringLiteral("Prepis nazivov podjetij je bil prekinjen.\r\n\r\n")
                             : QStringLiteral("Prepis nazivov podjetij je končan.\r\n\r\n");
    text += QStringLiteral("Prepisanih nazivov podjetij: %1").arg(copied);
    if (without_parameters > 0)
        text += QStringLiteral("\r\nPodjetij brez parametrov programa (naziv ostane): %1").arg(without_parameters);
    if (copied > 0) text += QStringLiteral("\r\n\r\nNazivi se zapišejo v firme.fdb ob shranitvi seznama podjetij.");
    return text;
}

}  // namespace zeter
