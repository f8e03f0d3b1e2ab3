/*
 * Builds two reports on a code list from generated SQL. Both first ask for the output, then reduce
 * the given name to an upper-case name without schema and check it, because it is joined into
 * statements as it stands. The first turns each usable RELACIJE row into a SELECT of unmatched
 * codes and runs them all as one UNION. The second counts the records and then groups the table by
 * one field after another.
 */
#include "schema/code_list_reports.h"

#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/paths/oracle_names.h"
#include "core/registration/registration_points.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "core/ui/message_marks.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/param_dialog.h"
#include "schema/column_report.h"

#include <memory>

namespace zeter {

namespace {

// The dialog with the output choice (and the two service switches); false when cancelled.
bool ask(const QString& caption, int& output, bool* print_sql = nullptr, bool* all_relations = nullptr) {
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(caption);
    if (!dialog) {
        show_error(point_unavailable("param_dialog"));
        return false;
    }
    // A null print_sql leaves both switches out, and whoever passes it must pass all_relations
    // too. For other users the switches are not offered, so the caller's starting values stand.
    if (print_sql && current_company().user_id == -1) {
        dialog->add_checkbox(QStringLiteral("Izpišem SQL  "), print_sql);
        dialog->add_checkbox(QStringLiteral("Izpišem  vse relacije"), all_relations);
    }
    // The dialog gets the address of the caller's variable, which therefore has to outlive
    // ShowModal.
    dialog->add_izhod(QStringLiteral("Kam pišem"), &output);
    return dialog->ShowModal() != kModalCancel;
}

}  // namespace

void missing_codes_report(const QString& code_list_in, const QString& database) {
    int output = 0;
    bool print_sql = false;
    bool all_relations = false;
    if (!ask(QString::fromUtf8("Manjkajoče šifre "), output, &print_sql, &all_relations)) return;
    const QString code_list = strip_schema(code_list_in).toUpper();
    const Trec_sifrant* descriptor = find_code_list(code_list);
    // A list without a descriptor is handled as integer-keyed. The choice decides further down
    // whether codes are cast to text and whether 0 or the empty text counts as no code.
    const bool integer_key = !descriptor || descriptor->tip_sifre == u'I';
    const QString not_used = QString::fromUtf8("Šifrant še ni uporabljen !!! ");
    if (!is_sql_table_name(code_list)) {
        show_error("Neveljavno ime tabele: " + code_list);
        return;
    }
    std::unique_ptr<db::Query> rel;
    // The relations come from the given database, while the tables they name are examined on the
    // default connection. The GROUP BY folds repeated relations into one row, so each gives one
    // SELECT.
    if (!odpri_q("SELECT IME_TABELE,TABELA_IME_POLJA,SIFRANT_IME_POLJA FROM RELACIJE WHERE IME_SIFRANTA = " +
                     sql_quote(code_list) +
                     " GROUP BY IME_TABELE,TABELA_IME_POLJA,SIFRANT_IME_POLJA  ORDER BY "
                     "IME_TABELE,TABELA_IME_POLJA,SIFRANT_IME_POLJA ",
                 rel, database))
        return;
    if (rel->is_empty()) {
        show_info(not_used);
        return;
    }
    const QString program_db = default_connection_name();
    QStringList parts;
    QList<QStringList> relations;
    for (rel->first(); !rel->eof(); rel->next()) {
        const QString table = rel->field(0).as_string().trimmed().toUpper();
        const QString column = rel->field(1).as_string().trimmed().toUpper();
        const QString key = rel->field(2).as_string().trimmed().toUpper();
        // Noted before the checks below, so the list of all relations also shows those that the
        // missing-code query leaves out.
        relations << QStringList{table, column};
        if (!is_sql_identifier(table) || !is_sql_identifier(column) || !is_sql_identifier(key)) continue;
        if (!table_exists(table, program_db)) continue;
        std::unique_ptr<db::Query> n;
        // An empty table cannot hold a missing code, so it adds nothing to the UNION; a table
        // whose count fails is passed over as well.
        if (!odpri_q("SELECT COUNT (*) AS STEVILO FROM " + table, n, program_db) || n->field(0).as_integer() == 0)
            continue;
        // For key SIFRA of list SM and column SM of table T, this selects the values of T.SM that
        // no SM.SIFRA equals, without 0. The casts give the parts of the UNION matching column
        // types, and UNION itself drops repeats, so a code missing in ten rows is reported once
        // per table and column.
        parts << "SELECT CAST (" + sql_quote(table) + " AS CHAR(50)) AS TABELA, CAST (" + sql_quote(column) +
                     " AS CHAR(50)) AS POLJE, " +
                     (integer_key ? column + " AS SIFRA " : "CAST (" + column + " AS CHAR(50)) AS SIFRA ") + "FROM " +
                     table + " WHERE (NOT EXISTS (SELECT * FROM  " + code_list + " WHERE " + code_list + "." + key +
                     " = " + table + "." + column + ")) AND " +
                     (integer_key ? "(" + column + " <> 0) " : "(" + column + " <> '') ") + kCrLf;
    }
    rel.reset();
    const QString combined = parts.join(QStringLiteral(" UNION "));
    if (print_sql) {
        ColumnReport r(output, "Sql za pregled tabel - " + code_list, {{QStringLiteral("SQL"), 400}});
        // Each SELECT ends with a line break, so splitting there prints one statement a line.
        for (const QString& l : combined.split(kCrLf, Qt::SkipEmptyParts)) r.line(l);
        r.finish();
    }
    if (all_relations) {
        ColumnReport r(output, "Relacije tabele " + code_list,
                       {{QStringLiteral("ZS"), 4}, {QStringLiteral("Tabela"), 30}, {QStringLiteral("Polje"), 30}});
        r.header();
        int zs = 0;
        for (const QStringList& rr : relations) r.row({QString::number(++zs), rr.at(0), rr.at(1)});
        r.finish();
    }
    // Reached with relations present when each of them was skipped above; the user gets the same
    // message as for a list without relations.
    if (combined.isEmpty()) {
        show_info(not_used);
        return;
    }
    TSplash splash;
    splash.Init(QStringLiteral("Pregledujem tabele "));
    std::unique_ptr<db::Query> q;
    const bool ok = odpri_q(combined, q, program_db);
    // Closed before the result is tested, so the window does not stay up after a failed query.
    splash.Done();
    if (!ok) return;
    if (q->is_empty()) {
        show_info(QStringLiteral("Vse šifre obstajajo "));
        return;
    }
    ColumnReport r(output, QString::fromUtf8("Manjkajoče šifre "),
                   {{QStringLiteral("ZS"), 4}, {QStringLiteral("Tabela"), 30}, {QStringLiteral("Polje"), 30},
                    {QString::fromUtf8("Šifra"), 20}});
    r.header();
    int zs = 0;
    for (q->first(); !q->eof(); q->next())
        r.row({QString::number(++zs), q->field(0).as_string().trimmed(), q->field(1).as_string().trimmed(),
               integer_key ? QString::number(q->field(2).as_integer()) : q->field(2).as_string().trimmed()});
    r.finish();
}

void code_list_statistics_report(const QString& code_list_in, const QString& database) {
    int output = 0;
    if (!ask(QString::fromUtf8("Statistika šifranta "), output)) return;
    const QString table = strip_schema(code_list_in).toUpper();
    if (!is_sql_table_name(table)) {
        show_error("Neveljavno ime tabele: " + table);
        return;
    }
    std::unique_ptr<db::Query> n;
    if (!odpri_q("SELECT COUNT (*) AS ZAPISOV FROM " + table, n, database)) return;
    const qint64 records = n->field(0).as_integer();
    n.reset();
    if (records < 1) {
        show_info(QString::fromUtf8("Šifrant je prazen !!!"));
        return;
    }
    TSplash splash;
    splash.Init(QStringLiteral("Pregledujem tabele "));
    ColumnReport r(output, QString::fromUtf8("Šifrant ") + table,
                   {{QStringLiteral("ZS"), 3}, {QStringLiteral("Polje"), 40}, {QStringLiteral("Raz. zapisov"), 15}});
    r.line(QString::fromUtf8("Skupno število zapisov ") + QString::number(records));
    r.header();
    std::unique_ptr<db::Query> fields;
    // The false condition returns no rows but still brings the field definitions, which is all the
    // loop needs.
    if (odpri_q("SELECT * FROM " + table + " WHERE 1=0", fields, database)) {
        for (int i = 0; i < fields->field_count(); ++i) {
            const db::FieldDef& f = fields->field_def(i);
            // Stays -1 in the report for blob fields, for names that are no plain identifiers and
            // for a query that fails, which sets them apart from a counted 0.
            qint64 distinct = -1;
            if (f.type != db::FieldType::Blob && f.type != db::FieldType::TextBlob && is_sql_identifier(f.name)) {
                std::unique_ptr<db::Query> g;
                // One row comes back per distinct value, so the row count is the answer. NULLs
                // form a group of their own: values 1, 1, 2 and NULL give 3.
                if (odpri_q("SELECT " + f.name + ", COUNT (*) FROM " + table + " GROUP BY " + f.name + " ORDER BY " +
                                f.name,
                            g, database))
                    distinct = g->record_count();
            }
            r.row({QString::number(i + 1), f.name, QString::number(distinct)});
        }
    }
    r.finish();
    splash.Done();
}

}  // namespace zeter
