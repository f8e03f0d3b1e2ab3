/*
 * Turns the first row of a statement into a two-column report of field names and values.
 * show_record asks for the options, opens the query and hands its current row to record_lines,
 * which filters, cuts and sorts the fields into plain text lines. Those lines no longer depend on
 * the query, so it is closed before the report is made.
 */
#include "schema/browse/show_record.h"

#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "core/sql/secret_masking.h"
#include "core/text/number_text.h"
#include "core/ui/messages.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zeter {

namespace {

// Decides what counts as filled in for the option that lists only fields with data: zero numbers
// and empty texts do not, while a date or time needs only to be non-null. Types not named here are
// always listed.
bool has_data(const db::Field& f) {
    using db::FieldType;
    switch (f.type()) {
    case FieldType::Char:
    case FieldType::VarChar:
    case FieldType::TextBlob:
    case FieldType::Blob: return !f.is_null() && !f.as_string().isEmpty();
    case FieldType::SmallInt:
    case FieldType::Integer: return f.as_integer() != 0;
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Numeric:
    // Compared with a small tolerance because the value is read as a double: 0.000004 counts as
    // empty, 0.01 as data.
    case FieldType::BigInt: return std::fabs(f.as_double()) > 0.00001;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp: return !f.is_null();
    default: return true;
    }
}

QString value_text(const db::Field& f, int decimals) {
    QString text;
    // Only Float and Double follow the chosen number of decimals; Numeric and the other types keep
    // the field's own text.
    if (f.type() == db::FieldType::Float || f.type() == db::FieldType::Double)
        text = f.is_null() ? QString() : format_amount_decimals(30, decimals, f.as_double());
    else
        text = f.as_string();
    // A report line holds one row of text, so a value ends at its first line break: "abc\r\ndef"
    // becomes "abc".
    const int line_break = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return line_break >= 0 ? text.left(line_break) : text;
}

}  // namespace

std::vector<ShowRecordLine> record_lines(const db::Dataset& record, const ShowRecordOptions& o) {
    // Clamped here as well as in show_record, because this function can be called on its own with
    // any options.
    const int decimals = std::clamp(o.decimals, 0, 20);
    std::vector<ShowRecordLine> lines;
    for (int i = 0; i < record.field_count(); ++i) {
        const db::Field f = record.field(i);
        if (is_secret_column(f.name())) continue;  // a password or key is not listed
        QString name = f.name() + u' ';
        // "ID" becomes "ID", a space and 37 dots, 40 characters in all; longer names are cut to 40
        // when the line is stored.
        if (name.size() < 40) name += QString(40 - name.size(), u'.');
        const QString value = value_text(f, decimals);
        if (o.only_with_data && !has_data(f)) continue;
        if (!o.name_filter.isEmpty() && !name.toUpper().contains(o.name_filter.toUpper())) continue;
        // Tested on the whole first line of the value, before the cut to 80 characters, so a match
        // further right still keeps the field. Both filters ignore case.
        if (!o.value_filter.isEmpty() && !value.toUpper().contains(o.value_filter.toUpper())) continue;
        // The position is the field's place in the dataset, so skipped fields leave gaps in the
        // numbers.
        lines.push_back({i + 1, name.left(40), value.left(80)});
    }
    // The stable sort keeps equal entries in field order. Values compare as text, so "10" comes
    // before "9"; an order other than 1 or 2 leaves the field order.
    if (o.order == 1)
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    else if (o.order == 2)
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.value < b.value; });
    return lines;
}

void show_record(const QString& sql) {
    ShowRecordOptions o;
    int output = -1;
    {
        // The inner block destroys the dialog before the query is opened; the options and the
        // output number live outside it and keep what was entered.
        std::unique_ptr<TForm_ekran> d = create_param_dialog(QStringLiteral("Pregled enega zapisa v bazi"));
        if (!d) {
            show_error(QStringLiteral("Pregled zapisa ni na voljo."));
            return;
        }
        d->add_combobox(QStringLiteral("Urejenost  "),
                        {QStringLiteral("Kakor so polja v bazi"), QStringLiteral("Po nazivu polja po abecedi"),
                         QStringLiteral("Po podatku po abecedi")},
                        o.order, 0);
        d->add_checkbox(QString::fromUtf8("Izpiši samo polja, ki imajo vnešene podatke"), o.only_with_data, false);
        d->add_integer(QString::fromUtf8("Decimalnih mest za števila "), o.decimals, 0);
        d->add_edit(QStringLiteral("Filter na ime polja"), o.name_filter, QString());
        d->add_edit(QStringLiteral("Filter na podatek"), o.value_filter, QString());
        d->add_izhod(QString::fromUtf8("Kam pišem"), output);
        if (d->ShowModal() == kModalCancel) return;
    }
    o.decimals = std::clamp(o.decimals, 0, 20);
    std::unique_ptr<db::Query> q;
    if (!odpri_q(sql, q, QString()) || !q) return;
    if (q->eof()) {
        // Released first, so the query is not held open while the message waits for the user.
        q.reset();
        show_info(QStringLiteral("Nisem našel zapisa !!!"));
        return;
    }
    const std::vector<ShowRecordLine> lines = record_lines(*q, o);
    q.reset();
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) {
        show_error(QStringLiteral("Tiskanje ni na voljo."));
        return;
    }
    if (!report->Init(output, 12, QStringLiteral("Polja in podatki"), QString(), false)) return;
    report->AddTitleLine(QStringLiteral("Sql stavek"));
    report->AddTitleLine(sql.left(80));
    QString name, value;
    // The columns keep the addresses of name and value, and the loop below refills both before
    // each PrintRecord. The two strings must therefore stay alive until the listing is finished.
    report->AddTextColumn(1, QStringLiteral("Polje"), 40, &name, 0, nullptr, {});
    report->AddTextColumn(1, QStringLiteral("Podatek"), 80, &value, 0, nullptr, {});
    for (const ShowRecordLine& l : lines) {
        name = l.name;
        value = l.value;
        report->PrintRecord();
    }
    report->EndListing();
    report->Finish();
}

}  // namespace zeter
