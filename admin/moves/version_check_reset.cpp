/*
 * Finds the programs whose version check is still on in the company databases and switches off
 * those the user picks. The command takes the companies from the form, scans the PARAM table of
 * each, shows what was found and offers a checkbox for each entry. The scan's entries carry the
 * state between the steps: the dialog sets their reset mark and the second pass reads it. Both
 * passes open one database at a time, and one that does not open is noted with its reason while
 * the rest go on.
 */
#include "admin/moves/version_check_reset.h"

#include "admin/company_register.h"
#include "admin/listing/list_window.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/text/sql_literals.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/report_object.h"
#include "paramdialog/ekran/form_ekran.h"
#include "schema/column_report.h"

#include <QDir>

namespace zeter {

namespace {

QString numbered_company_name(int n, const QString& name) { return QStringLiteral("(%1) %2").arg(n).arg(name); }

// The company's data database on a connection of the given name; false with the reason.
bool open_data_database(db::Connection& c, int company, QString* error) {
    // A database error in either call becomes false with its message, so the loops over companies
    // can go on. Exceptions of other kinds still pass through.
    try {
        CompanyDatabaseRequest r;
        r.company = company;
        r.file_name = company_database_path(-1, company);
        open_company_database(c, r);
        c.open();
        return true;
    } catch (const db::DbException& e) {
        if (error) *error = e.message();
        return false;
    }
}

QString not_opened_text(const QStringList& not_opened) {
    // The empty text lets the list window take the result as its footer without a check.
    if (not_opened.isEmpty()) return {};
    return QStringLiteral("Ne morem odpreti podatkovnih baz:\r\n") + not_opened.join(QStringLiteral("\r\n"));
}

// Where no report engine is registered the list window shows the entries.
void show_entries(const VersionCheckScan& scan, QWidget* parent) {
    const QString title = QStringLiteral("Baze v nadgradnji/preverjanju verzije");
    const std::vector<std::pair<QString, int>> columns = {{QStringLiteral("Zaporedna"), 4},
                                                         {QStringLiteral("Naziv podjetja"), 60},
                                                         {QStringLiteral("Ime programa"), 12},
                                                         {QStringLiteral("Verzija"), 12}};
    if (report_object_available()) {
        ColumnReport report(100, title, columns);
        // This ends only the showing; the command still goes on to its dialog.
        if (!report.ok()) return;
        report.header();
        for (const VersionCheckEntry& e : scan.entries)
            report.row({QString::number(e.company), e.company_name, e.program, e.version});
        if (!scan.not_opened.isEmpty()) report.line(not_opened_text(scan.not_opened));
        report.finish();
        return;
    }
    // The databases that did not open are added here because the command ends right after this
    // message and would not name them otherwise.
    if (scan.entries.empty()) {
        show_info(QStringLiteral("Ni podatkov za izpis!") +
                  (scan.not_opened.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + not_opened_text(scan.not_opened)));
        return;
    }
    auto table = std::make_unique<memdata::MemDataset>();
    table->add_field(QStringLiteral("ZAPOREDNA"), db::FieldType::Integer);
    table->add_field(QStringLiteral("NAZIV"), db::FieldType::VarChar, 60);
    table->add_field(QStringLiteral("IME_PROGRAMA"), db::FieldType::VarChar, 12);
    table->add_field(QStringLiteral("VERZIJA"), db::FieldType::VarChar, 12);
    table->open();
    // The values follow the order of the add_field calls above.
    for (const VersionCheckEntry& e : scan.entries) table->append_record({e.company, e.company_name, e.program, e.version});
    std::vector<ListColumn> list_columns;
    // Runs parallel to columns: the same index gives a column's field name, caption and width, so
    // the two lists must keep the same length and order.
    const char* fields[] = {"ZAPOREDNA", "NAZIV", "IME_PROGRAMA", "VERZIJA"};
    for (std::size_t i = 0; i < columns.size(); ++i)
        list_columns.push_back({QLatin1String(fields[i]), columns[i].first, columns[i].second});
    // The window takes over the table and deletes itself when closed. Since show does not wait,
    // the list stays visible while the command's dialog is open.
    auto* window = new ListWindow(title, std::move(table), list_columns, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->set_footer(not_opened_text(scan.not_opened));
    window->show();
}

}  // namespace

VersionCheckScan scan_version_checks(memdata::MemDataset& companies) {
    VersionCheckScan scan;
    struct Company {
        int number;
        QString name;
    };
    // The companies are gathered first, so their count is known for the progress display and the
    // dataset is no longer being read while databases are opened. Rows with a blank name are left
    // out.
    std::vector<Company> todo;
    for (companies.first(); !companies.eof(); companies.next()) {
        const QString name = companies.field(QStringLiteral("NAZIV")).as_string().trimmed();
        if (!name.isEmpty()) todo.push_back({int(companies.field(QStringLiteral("SIFRA")).as_integer()), name});
    }
    TSplash spl;
    spl.Init(QStringLiteral("Trenutek..."));
    spl.SetText(QStringLiteral("Pregled podjetij..."), true);
    spl.StepProgress(int(todo.size()));
    // The table is joined to itself to get the check and the version of a program in one row. The
    // condition on p2.OPIS belongs to the join: in the where part it would drop programs without a
    // version row, such as one with only PREVERJAM_VERZIJO, which now come out with an empty
    // version.
    const QString sql = QStringLiteral("select p1.IME_PROGRAMA, p1.OPIS, p2.OPIS, p2.VREDNOST from PARAM p1 left join param p2 "
                                       "on p2.IME_PROGRAMA=p1.IME_PROGRAMA and p2.OPIS=") +
                        quote_sql_text(QStringLiteral("VERZIJA_PROGRAMA")) + QStringLiteral(" where p1.OPIS=") +
                        quote_sql_text(QStringLiteral("PREVERJAM_VERZIJO")) + QStringLiteral(" and p1.VREDNOST=") +
                        quote_sql_text(QStringLiteral("1"));
    for (const Company& company : todo) {
        // The step comes before the opening, so a company that is left through continue still
        // moves the progress.
        spl.StepProgress(0, {.step = true});
        spl.SetText(QStringLiteral("Pregled podjetja: ") + numbered_company_name(company.number, company.name) + QStringLiteral("..."));
        // The name differs for each company, for example BAZA_DIR_3, and the table check and the
        // query below find the connection by it.
        db::Connection c(QStringLiteral("BAZA_DIR_") + QString::number(company.number));
        QString error;
        if (!open_data_database(c, company.number, &error)) {
            scan.not_opened << numbered_company_name(company.number, company.name) + QStringLiteral(": ") + error;
            continue;
        }
        // A database without PARAM is not an error and adds nothing to either list.
        if (table_exists(QStringLiteral("PARAM"), c.name())) {
            // Lives only in this block, so the query is gone before the connection is closed.
            std::unique_ptr<db::Query> q;
            OdpriQOptions o;
            o.connection_name = c.name();
            o.show_errors = false;
            if (odpri_q(sql, q, o))
                for (q->first(); !q->eof(); q->next())
                    scan.entries.push_back({company.number, company.name, q->field(0).as_string().trimmed(),
                                            q->field(3).as_string().trimmed()});
        }
        c.close();
    }
    spl.Done();
    return scan;
}

VersionResetResult reset_version_checks(const std::vector<VersionCheckEntry>& entries) {
    VersionResetResult result;
    int marked = 0;
    // A mark adds 1 or 0, so this counts the ticked entries for the progress.
    for (const VersionCheckEntry& e : entries) marked += e.reset;
    TSplash spl;
    spl.Init(QStringLiteral("Trenutek..."));
    spl.SetText(QStringLiteral("Resetiranje verzij..."), true);
    spl.StepProgress(marked);
    for (const VersionCheckEntry& e : entries) {
        if (!e.reset) continue;
        spl.StepProgress(0, {.step = true});
        // The same name returns when two programs of one company are marked; each turn opens and
        // closes its own connection, so they do not overlap.
        db::Connection c(QStringLiteral("BAZA_DIR_") + QString::number(e.company));
        QString error;
        if (!open_data_database(c, e.company, &error)) {
            result.not_opened << numbered_company_name(e.company, e.company_name) + QStringLiteral(": ") + error;
            continue;
        }
        SqlResult r;
        // Sets the check to 0 whatever value it holds now. The count is of changed rows in PARAM,
        // not of entries, and grows only when the update succeeded.
        if (execute_sql_params(QStringLiteral("update PARAM set VREDNOST='0' where OPIS='PREVERJAM_VERZIJO' and IME_PROGRAMA=:PROGRAM"),
                               {{QStringLiteral("PROGRAM"), e.program}}, c.name(), true, 0, &r) &&
            r.rows_affected > 0)
            result.rows += int(r.rows_affected);
        c.close();
    }
    spl.Done();
    return result;
}

QString version_reset_caption(const VersionCheckEntry& e) {
    // Company 1 gives 01 and 120 stays 120; the company name is cut to 30 characters. An empty
    // version leaves its place blank between two slashes. The texts are joined with plus, so a
    // percent sign in a name is not taken for a placeholder.
    return QStringLiteral("Resetiraj: %1 / ").arg(e.company, 2, 10, QLatin1Char('0')) + e.program + QStringLiteral(" / ") +
           e.version + QStringLiteral(" / ") + e.company_name.left(30);
}

void databases_in_upgrade_command(Tform_zeti_v2& form) {
    auto companies = form.query_companies(1, kLastCompany, false);
    if (!companies) return;
    VersionCheckScan scan = scan_version_checks(*companies);
    show_entries(scan, &form);
    // show_entries has already reported the empty result, so no dialog follows.
    if (scan.entries.empty()) return;
    {
        // The dialog has its own block and is destroyed before the reset begins.
        paramdialog::TForm_ekran dialog(&form, QStringLiteral("Resetiranje preverjanja verzije programa"));
        dialog.dodaj_text(QStringLiteral("Izberi za katera podjetja in programe naj se resetira preverjanje verzije programa."));
        dialog.dodaj_text(QStringLiteral(" "));
        dialog.dodaj_text(QStringLiteral("Resetiraj: Podjetje / Program / Verzija / Naziv podjetja"), 0, 0, false, false,
                          Qt::AlignLeft);
        // Each checkbox writes into the reset mark of its entry, so the entries must not be moved
        // or added to while the dialog exists.
        for (VersionCheckEntry& e : scan.entries) dialog.add_checkbox(version_reset_caption(e), e.reset, false);
        if (dialog.ShowModal() == paramdialog::kPrekini) return;
    }
    bool any = false;
    for (const VersionCheckEntry& e : scan.entries) any = any || e.reset;
    // With nothing ticked the command ends without a message and without opening a database.
    if (!any) return;
    // Gets the whole list and skips the unmarked entries itself. Databases are opened anew here,
    // so one that opened during the scan can still fail and is then named in the closing message.
    const VersionResetResult result = reset_version_checks(scan.entries);
    QString text = QStringLiteral("Resetiranje preverjanja verzije je zaključeno.\r\n\r\nSpremenjenih zapisov: %1.").arg(result.rows);
    if (!result.not_opened.isEmpty()) text += QStringLiteral("\r\n\r\n") + not_opened_text(result.not_opened);
    show_info(text);
}

}  // namespace zeter
