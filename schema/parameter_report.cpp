/*
 * Lets a service user pick an output in a dialog and prints the cached parameters there as a
 * numbered table. The work goes in three steps: the dialog, which can be cancelled, then the rows
 * gathered from the store's cache, then the printing through the column report. No query is made
 * here, so the printout shows the cache and not the tables.
 */
#include "schema/parameter_report.h"

#include "core/registration/registration_points.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/interfaces/param_dialog.h"
#include "schema/column_report.h"
#include "schema/parameter_store.h"

namespace zeter {

void parameter_state_report(const TParameterStore& store, bool after_error) {
    if (current_company().user_id >= 0) return;
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Trenutno stanje parametrov"));
    if (!dialog) {
        show_error(point_unavailable("param_dialog"));
        return;
    }
    dialog->add_label(QStringLiteral(" "));
    if (after_error) {
        dialog->add_label(QStringLiteral("Prišlo je do napake pri branju parametrov"));
        dialog->add_label(QStringLiteral("V kolikor se napaka ponavlja lako trenutno stanje parametrov ta trenutek"));
        dialog->add_label(QStringLiteral("natisnete v PDF datoteko ali izvozite v XLS in pošljete izdelovalcu programa"));
    } else {
        dialog->add_label(QStringLiteral("Parametre lahko natisnete v PDF datoteko ali izvozite v XLS"));
    }
    int output = 0;
    // The dialog gets the address of output, so the choice is read only after ShowModal returns.
    dialog->add_izhod(QStringLiteral("Kam pišem"), &output);
    if (dialog->ShowModal() == kModalCancel) return;

    QList<QStringList> rows;
    for (auto it = store.parameters.constBegin(); it != store.parameters.constEnd(); ++it) {
        if (it->Tip == u'M') continue;
        // Numbered by the rows kept so far, so a skipped memo leaves no gap. A real 2.5 is listed
        // as 2,5.
        rows << QStringList{QString::number(rows.size() + 1), it.key(), parameter_stored_text(it->Vrednost, it->Tip, false)};
    }
    ColumnReport report(output, QStringLiteral("Trenutno stanje parametrov "),
                        {{QStringLiteral("ZS"), 4}, {QStringLiteral("Opis"), 40}, {QStringLiteral("Vrednost"), 100}});
    if (!report.ok()) return;
    report.line("Število parametrov " + QString::number(rows.size()));
    report.header();
    for (const QStringList& row : rows) report.row(row);
    report.finish();
}

}  // namespace zeter
