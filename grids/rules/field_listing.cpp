/*
 * Prints the fields of a dataset's current record as a two-column listing of name and value,
 * mainly to show which fields a rule or formula can refer to. show_field_listing asks for the
 * output, sets up the report and prints one line per field, taking the value text from
 * listing_value. The last two functions call it with texts for a particular problem.
 */
#include "grids/rules/field_listing.h"

#include "core/db/dataset.h"
#include "core/text/number_text.h"
#include "core/ui/messages.h"
#include "forms/interfaces/report_object.h"
#include "paramdialog/ekran/form_ekran.h"

namespace zeter::grids {

// NULL and field kinds not handled below give an empty text. Amounts are formatted 20 wide and
// then trimmed, so only the digits and separators remain.
QString listing_value(const db::Dataset& dataset, int field) {
    const db::Field f = dataset.field(field);
    if (f.is_null())
        return {};
    const db::FieldType t = f.type();
    if (db::is_text_type(t) || t == db::FieldType::TextBlob || t == db::FieldType::Blob || db::is_integer_type(t))
        return f.as_string();
    if (db::is_float_type(t))
        return format_amount(20, f.as_double()).trimmed();
    if (t == db::FieldType::Date || t == db::FieldType::Time || t == db::FieldType::Timestamp)
        return f.as_date_time().toString(QStringLiteral("dd.MM.yyyy"));
    return {};
}

bool show_field_listing(QWidget* parent, const QString& dialog_caption, const QString& title,
                        const QString& heading, const db::Dataset& dataset) {
    int output = 0;
    {
        paramdialog::TForm_ekran dialog(parent, dialog_caption);
        dialog.add_izhod(QStringLiteral("Izhod"), output);
        // Cancelling returns before any report exists. The inner scope destroys the dialog before
        // printing starts, while the output choice declared outside it lives on.
        if (dialog.ShowModal() == paramdialog::kPrekini)
            return false;
    }
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) {
        show_error(QStringLiteral("Tiskanje ni na voljo."));
        return false;
    }
    if (!report->Init(output, 0, title, QString(), false))
        return false;
    if (!heading.isEmpty())
        report->AddTitleLine(heading);
    QString name;
    QString value;
    // The columns are given the addresses of name and value, so both variables must stay alive
    // until the listing is finished. The loop refills them before each PrintRecord.
    report->AddTextColumn(1, QStringLiteral("Polje"), -40, &name, 0, nullptr, QString());
    report->AddTextColumn(1, QStringLiteral("Podatek v polju"), -50, &value, 0, nullptr, QString());
    for (int i = 0; i < dataset.field_count(); ++i) {
        name = dataset.field_def(i).name;
        value = listing_value(dataset, i);
        report->PrintRecord();
    }
    report->EndListing();
    return report->Finish();
}

// The wording depends on whether the field is missing or is there but holds text. The result is
// ignored, so a cancelled dialog simply ends the call.
void show_formula_field_listing(const db::Dataset& dataset, const QString& field, bool not_numeric) {
    show_field_listing(nullptr,
                       not_numeric ? QStringLiteral("Polje na katero se navezuje FORMULA ni številsko")
                                   : QStringLiteral("Polje na katero se navezuje FORMULA ne obstaja"),
                       QStringLiteral("Izpis polj, ki so na voljo "),
                       not_numeric
                           ? QStringLiteral("Polje sem  našel vendar je tekstovno - ni številsko, ki omogoča preračun: ") + field
                           : QStringLiteral("Polje, ki ga nisem našel je: ") + field,
                       dataset);
}

void show_missing_field_listing(const db::Dataset& dataset, const QString& field) {
    show_field_listing(nullptr, QStringLiteral("Polje ne obstaja!!!"), QStringLiteral("Izpis polj, ki so na voljo "),
                       QStringLiteral("Polje, ki ga nisem našel je : ") + field, dataset);
}

}  // namespace zeter::grids
