/*
 * Prints a code list as a table report and gathers and shows the figures of its table. The
 * printout takes the field types and lengths from the table definition, lets the user choose the
 * order and the columns in a dialog, then runs one query whose cursor feeds the report record by
 * record. The statistics are collected into a TableStatistics value first and shown in a separate
 * step, so the database work is over before the dialog opens. In both halves the queries go
 * through the connection name the caller passes.
 */
#include "codelists/sifrant_printouts.h"

#include "core/db/query.h"
#include "core/lookups/used_codes.h"
#include "core/paths/oracle_names.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/sql/secret_masking.h"
#include "core/state/table_definitions.h"
#include "core/text/number_text.h"
#include "core/text/sql_literals.h"
#include "core/ui/messages.h"
#include "forms/interfaces/report_object.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QListWidget>

#include <vector>

namespace zeter {

void default_code_list_printout(const QString& table, const QString& connection, const QString& saved_settings) {
    const trec_datoteka* def = find_table_definition(table);
    // The definition supplies the field names, types and lengths used below, so without it there
    // is nothing to build columns from.
    if (!def) {
        show_info(QString::fromUtf8("Za tabelo ") + table + QString::fromUtf8(" ni definicije polj: izpis šifranta ni mogoč."));
        return;
    }
    std::vector<trec_polje> fields;
    // Fields of type A and secret columns are dropped here, before the names reach the sort box or
    // the check list. The query below still selects every column, so this filter is what keeps
    // them off the printout.
    for (const trec_polje& p : def->polje)
        if (p.tip.toUpper() != u'A' && !is_secret_column(p.ime)) fields.push_back(p);
    if (fields.empty()) {
        show_info("Tabela " + table + " nima polj za izpis.");
        return;
    }
    QStringList names;
    for (const trec_polje& p : fields) names << p.ime;

    const QString title = QString::fromUtf8("Izpis šifranta  ") + table;
    // order is a position in names, not a field name. checked_names starts with every field, so
    // the dialog opens with all of them offered as columns.
    int order = 0, output = -1;
    QStringList checked_names = names;
    // Declared outside the block because the confirm check captures it by reference and it is read
    // again after the dialog has closed.
    QListWidget* list = nullptr;
    {
        paramdialog::TForm_ekran d(nullptr, title);
        d.dodaj_stran(QStringLiteral("Urejenost"), true);
        d.add_combobox(QStringLiteral("Urejenost"), names, order, 0);
        d.add_izhod(QStringLiteral("Izhod"), output, {}, {}, -1, false, {}, 0, false, true, true);
        d.dodaj_stran(QStringLiteral("Izbira polj"));
        d.add_checklistbox(QStringLiteral("Izpisujem polja:"), checked_names, 250, 150, true);
        list = qobject_cast<QListWidget*>(d.zadnji_dodal);
        if (!saved_settings.isEmpty())
            d.snpVklopi(saved_settings, QStringLiteral("Shranjene nastavitve pregleda"));
        // Returns an empty text as soon as one item is ticked, otherwise the message for the user.
        // A missing list widget counts as nothing ticked.
        d.set_confirm_check([&list]() -> QString {
            if (list)
                for (int i = 0; i < list->count(); ++i)
                    if (list->item(i)->checkState() == Qt::Checked) return {};
            return QStringLiteral("Izberite najmanj eno polje za izpis!");
        });
        // Cancel leaves the whole function, before any query is run.
        if (d.ShowModal() == kModalCancel) return;
        // The ticked items are read back from the widget in list order, so the columns follow the
        // list and not the order of ticking.
        checked_names.clear();
        if (list)
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->checkState() == Qt::Checked) checked_names << list->item(i)->text();
    }
    if (checked_names.isEmpty()) return;
    // names cannot be empty here, so the upper limit is at least 0, as std::clamp requires. With
    // five fields an order of -1 becomes 0 and an order of 7 becomes 4.
    const QString order_field = names.value(std::clamp(order, 0, int(names.size()) - 1));
    std::unique_ptr<db::Query> q;
    // An empty table ends here without a message, the same way as a query that could not be
    // opened.
    if (!odpri_q(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ") + QStringLiteral(" ORDER BY ") +
                     order_field,
                 q, connection) ||
        !q || q->eof())
        return;
    // The report is declared after q and so destroyed before it; its columns are given the raw
    // query pointer, which must stay valid as long as they do.
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) {
        show_error(QStringLiteral("Tiskanje ni na voljo."));
        return;
    }
    // A false result stops the printout before any column is added.
    if (!report->Init(output, 12, title, QString(), false)) return;
    report->AddTitleLine(QStringLiteral("Urejenost po polju: ") + order_field, 10);
    db::Query* d = q.get();
    for (const QString& name : checked_names) {
        const trec_polje* p = def->find_field(name);
        if (!p) continue;
        // The type letter picks the kind of column and its width: integers are as wide as their
        // heading, texts take the length from the definition, dates get 10 characters and reals 12
        // with 2 decimals.
        switch (p->tip.toUpper().unicode()) {
        case 'B':
        case 'I': report->AddIntegerColumn(1, name, int(name.size()), nullptr, 0, d, name); break;
        case 'C':
        case 'V': report->AddTextColumn(1, name, p->dolzina, nullptr, 0, d, name); break;
        case 'D': report->AddDateColumn(1, name, 10, nullptr, 0, d, name); break;
        case 'R': report->AddNumberColumn(1, name, 12, 2, nullptr, false, d, name); break;
        default: break;
        }
    }
    // PrintRecord takes no arguments: the columns were bound to this query by field name, so
    // moving the cursor is what changes the printed values.
    for (d->first(); !d->eof(); d->next()) report->PrintRecord();
    report->EndListing();
    report->Finish();
}

namespace {

// Runs a query that yields one number in its first field. On failure it returns 0 and sets ok to
// false; it never sets ok to true, so the caller must initialise it.
qint64 count_of(const QString& sql, const QString& connection, bool* ok) {
    std::unique_ptr<db::Query> q;
    if (!odpri_q(sql, q, connection) || !q || q->eof()) {
        *ok = false;
        return 0;
    }
    return q->field(0).as_integer();
}

}  // namespace

TableStatistics table_statistics(const QString& table, const QString& code_field, const QString& index_fields,
                                 const QString& connection) {
    TableStatistics s;
    // The Firebird system tables hold bare relation names, so the index search needs the name
    // without schema. The counts keep the name as it was passed.
    s.table_name = strip_schema(table);
    bool ok = true;
    s.record_count = int(count_of(QStringLiteral("SELECT COUNT(*) FROM ") + table, connection, &ok));
    // The index whose fields are the order in use.
    const QStringList wanted = index_fields.toUpper().split(u';', Qt::SkipEmptyParts);
    s.index_field_names = index_fields;
    s.index_field_count = int(wanted.size());
    std::unique_ptr<db::Query> segments;
    // Without order fields there is no index to look for and index_name stays empty. Sorting by
    // index and then by position keeps the segments of one index together and in key order, which
    // the loop below depends on.
    if (!wanted.isEmpty() &&
        odpri_q(QStringLiteral("SELECT S.RDB$INDEX_NAME, S.RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS S JOIN RDB$INDICES I "
                               "ON I.RDB$INDEX_NAME = S.RDB$INDEX_NAME WHERE I.RDB$RELATION_NAME = ") +
                    sql_quote(s.table_name.toUpper()) +
                    QStringLiteral(" ORDER BY S.RDB$INDEX_NAME, S.RDB$FIELD_POSITION"),
                segments, connection) &&
        segments) {
        QString name;
        QStringList fields;
        // Compares the index collected so far with the wanted fields. Number and order must both
        // agree: for NAZIV;SIFRA an index on SIFRA, NAZIV or on NAZIV alone does not match. The
        // first match is kept.
        const auto check = [&] {
            if (!name.isEmpty() && fields == wanted && s.index_name.isEmpty()) s.index_name = name;
        };
        for (segments->first(); !segments->eof(); segments->next()) {
            // System table names may come padded with blanks, so they are trimmed before
            // comparing.
            const QString index = segments->field(0).as_string().trimmed();
            // A new name means the previous index is complete. On the first row name is still
            // empty and the check does nothing.
            if (index != name) {
                check();
                name = index;
                fields.clear();
            }
            fields << segments->field(1).as_string().trimmed().toUpper();
        }
        // The last index has no following row to trigger its check.
        check();
    }
    // The result is the name of a table holding the codes in use. When it is empty, the code
    // counts and the percentage stay 0.
    const QString used = collect_used_codes(s.table_name, code_field, connection);
    if (!used.isEmpty()) {
        bool counted = true;
        // The left join keeps records without a partner among the used codes, and those are
        // counted. A code used many times does not disturb the number, since only unmatched
        // records pass the condition.
        s.unused_codes = int(count_of(QStringLiteral("SELECT COUNT(*) AS NEUPORABLJENIH FROM ") + table +
                                          QStringLiteral(" S ") + QStringLiteral("LEFT JOIN ") + used +
                                          QStringLiteral(" TMP ON (TMP.SIFRA = S.") + code_field +
                                          QStringLiteral(") ") + QStringLiteral("WHERE (TMP.SIFRA IS NULL)"),
                                      connection, &counted));
        s.all_codes = int(count_of(QStringLiteral("SELECT COUNT(*) AS VSEH FROM ") + table, connection, &counted));
        // The count of unused codes reads this table, so it can be dropped only after that count.
        execute_sql(QStringLiteral("DROP TABLE ") + used, true, connection);
        s.used_codes = s.all_codes - s.unused_codes;
        // The cast avoids integer division: 50 unused of 200 codes give 25.0 and not 0. An empty
        // table keeps 0 percent.
        if (s.all_codes != 0) s.unused_percent = double(s.unused_codes) / s.all_codes * 100.0;
    }
    return s;
}

void show_table_statistics(const TableStatistics& s) {
    // The texts are locals declared before the dialog, so they outlive the edits that are given
    // them.
    QString table = s.table_name, records = QString::number(s.record_count), index = s.index_name,
            index_fields = s.index_field_names, index_count = QString::number(s.index_field_count),
            all = QString::number(s.all_codes), used = QString::number(s.used_codes),
            unused = QString::number(s.unused_codes), percent = format_float_fixed(0, 2, false, s.unused_percent);
    paramdialog::TForm_ekran d(nullptr, QStringLiteral("Statistika tabele"));
    d.add_edit(QStringLiteral("TableName"), table, table, 0, false, false, true, QChar(), {}, {}, false, false, 0, true);
    d.add_edit(QStringLiteral("RecordCount"), records, records, 0, false, false, true, QChar(), {}, {}, false, false, 0,
               true);
    d.add_edit(QStringLiteral("IndexName"), index, index, 0, false, false, true, QChar(), {}, {}, false, false, 0, true);
    d.add_edit(QStringLiteral("IndexFieldNames"), index_fields, index_fields, 0, false, false, true, QChar(), {}, {},
               false, false, 0, true);
    d.add_edit(QStringLiteral("IndexFieldCount"), index_count, index_count, 0, false, false, true, QChar(), {}, {},
               false, false, 0, true);
    // A blank text line sets the table and index figures apart from the code counts.
    d.dodaj_text(QStringLiteral(" "));
    d.add_edit(QString::fromUtf8("Število vseh šifer"), all, all, 0, false, false, true, QChar(), {}, {}, false, false,
               0, true);
    d.add_edit(QString::fromUtf8("Uporabljenih šifer"), used, used, 0, false, false, true, QChar(), {}, {}, false,
               false, 0, true);
    d.add_edit(QString::fromUtf8("Neuporabljenih šifer"), unused, unused, 0, false, false, true, QChar(), {}, {}, false,
               false, 0, true);
    d.add_edit(QString::fromUtf8("Neuporabljenih šifer [%]"), percent, percent, 0, false, false, true, QChar(), {}, {},
               false, false, 0, true);
    d.ShowModal();
}

}  // namespace zeter
