/*
 * Prints the rows of the partners' bank-account log as a ten-column table. The log is opened
 * first, then a report is created and started, its columns are bound, and the loop prints one
 * record per row. Seven columns read the query's current row by field name; the other three read
 * local strings that the loop refills before each PrintRecord. The query and those strings
 * therefore have to live until the listing has ended.
 */
#include "codelists/trace/bank_account_report.h"

#include "core/db/query.h"
#include "core/sql/conditions.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"
#include "forms/interfaces/report_object.h"

namespace zeter {

void bank_account_change_report(int partner) {
    const QString log_table = QStringLiteral("LOGDAT_PARTNER_ZR");
    // Checked first because the select below cannot run without the table.
    if (!table_exists(log_table)) {
        show_info(QStringLiteral("Ni podatkov za izpis!"));
        return;
    }
    QString where;
    // Partner 0 adds no condition, so the statement then reads the whole log.
    dodaj_pogoj(u'I', QStringLiteral("SIFRA=#"), partner, where);
    std::unique_ptr<db::Query> q;
    if (!odpri_q(QStringLiteral("select * from ") + log_table + where, q, QString()) || !q) return;
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) {
        show_error(QStringLiteral("Tiskanje ni na voljo."));
        return;
    }
    if (!report->Init(0, 12, QStringLiteral("Sledenje spremembam TRR"), QString(), false)) return;
    report->fields().collect_table_lines = true;
    db::Query* d = q.get();
    // Bound to columns by address, so they are declared before the columns and only assigned to
    // later.
    QString operation, old_value, new_value;
    report->AddTextColumn(1, QStringLiteral("Program"), 20, nullptr, 0, d, QStringLiteral("IME_PROGRAMA"));
    report->AddTextColumn(1, QStringLiteral("Uporabnik"), 30, nullptr, 0, d, QStringLiteral("UPORABNIK"));
    report->AddTextColumn(1, QStringLiteral("Postaja"), 30, nullptr, 0, d, QStringLiteral("POSTAJA"));
    report->AddTextColumn(1, QStringLiteral("Menu"), 20, nullptr, 0, d, QStringLiteral("MENU"));
    report->AddTextColumn(1, QStringLiteral("TRR"), 30, nullptr, 0, d, QStringLiteral("TRR"));
    report->AddTextColumn(1, QStringLiteral("Ime polja"), 20, nullptr, 0, d, QStringLiteral("IME_POLJA"));
    report->AddTextColumn(1, QStringLiteral("Opravilo"), 20, &operation, 0, nullptr, {});
    report->AddDateColumn(1, QStringLiteral("Kdaj"), 20, nullptr, 0, d, QStringLiteral("KDAJ"));
    report->AddTextColumn(1, QStringLiteral("Stara vred."), 20, &old_value, 0, nullptr, {});
    report->AddTextColumn(1, QStringLiteral("Nova vred."), 20, &new_value, 0, nullptr, {});
    // A number of 1 or more wins, otherwise the trimmed text is shown: 3 with 'x' gives "3", 0
    // with 'SI56 040' gives the account.
    const auto value = [d](const char* int_field, const char* text_field) {
        const qint64 n = d->field(QLatin1String(int_field)).as_integer();
        return n >= 1 ? QString::number(n) : d->field(QLatin1String(text_field)).as_string().trimmed();
    };
    for (d->first(); !d->eof(); d->next()) {
        switch (d->field(QStringLiteral("OPRAVILO")).as_integer()) {
        case 1: operation = QStringLiteral("Nov vnos"); break;
        case 2: operation = QStringLiteral("Update"); break;
        case 3: operation = QStringLiteral("Izbris"); break;
        // Clearing keeps an unknown operation from showing the previous row's wording.
        default: operation.clear();
        }
        old_value = value("OLD_INT_VAL", "OLD_CHR_VAL");
        new_value = value("NEW_INT_VAL", "NEW_CHR_VAL");
        report->PrintRecord();
    }
    report->EndListing();
    report->Finish();
}

}  // namespace zeter
