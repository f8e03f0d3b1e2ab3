/*
 * Builds a table of the codes of one code list that other tables use, and returns its name. The
 * input is checked first, then the type of the code field decides the result column, and RELACIJE
 * supplies the referencing tables and fields. Each of these adds its distinct codes with one
 * INSERT ... SELECT on the server. A result table exists only from the CREATE TABLE on, so earlier
 * exits simply return an empty name, while later failures and a cancel drop it first.
 */
#include "core/lookups/used_codes.h"

#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/sql/temp_table_name.h"
#include "core/files/unique_names.h"
#include "core/sql/executor.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/text/sql_literals.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <memory>

namespace zeter {

namespace {

// A table name of the temporary-table scheme that is free in the database.
QString result_table_name(const QString& database_name) {
    if (database_name.isEmpty()) return temp_table_name();
    // A random name may already be taken, so up to 20 are tried; an empty result tells the caller
    // that none was free.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString name = u'Q' + random_unique_name();
        if (!table_exists(name, database_name)) return name;
    }
    return {};
}

// Success is judged by the error text alone: an empty one means the statement went through.
bool run(const QString& sql, const QString& database_name) {
    QString error;
    execute_sql_ex(sql, true, database_name, true, 0, &error);
    return error.isEmpty();
}

}  // namespace

QString used_codes_search(const QString& code_list_in, const QString& code_field, const QStringList& excluded_tables,
                          const QString& database_name, bool show_progress, bool leave_out_dollar1) {
    // RELACIJE names tables as the server does: in capitals.
    const QString code_list = code_list_in.trimmed().toUpper();
    if (code_list.isEmpty()) return {};
    if (code_list.size() > 40) {
        show_error(QStringLiteral("Ime šifranta: ") + code_list_in + QStringLiteral(" ima več kot 40 znakov!"));
        return {};
    }
    if (!is_sql_table_name(code_list) || !table_exists(code_list, database_name)) {
        show_error(QStringLiteral("Šifrant: ") + code_list_in + " ne obstaja!");
        return {};
    }
    // Table and field names become part of the SQL text, since parameters can stand only for
    // values. They must therefore pass the name checks before a statement is built from them.
    if (!is_sql_identifier(code_field)) {
        show_error("Neveljavno ime polja: " + code_field);
        return {};
    }
    std::unique_ptr<db::Query> q;
    if (!odpri_q("SELECT COUNT(*) AS STEVILO_SIFR FROM " + code_list, q, database_name)) return {};
    if (q->field(QStringLiteral("STEVILO_SIFR")).as_integer() == 0) return {};

    // WHERE 1=0 fetches no row but still describes the column, which is all that is needed here.
    if (!odpri_q("SELECT " + code_field + " FROM " + code_list + " WHERE 1=0", q, database_name)) return {};
    // A copy of the definition, so it does not depend on the query object.
    const db::FieldDef code = q->field_def(0);
    const bool text = db::is_text_type(code.type) && code.type != db::FieldType::TextBlob && code.size > 0;
    const bool integer = code.type == db::FieldType::SmallInt || code.type == db::FieldType::Integer ||
                         code.type == db::FieldType::BigInt;
    // Only sized text and whole-number codes can be collected; for other types the search ends
    // quietly.
    if (!text && !integer) return {};

    QString sql = "SELECT * FROM RELACIJE WHERE IME_SIFRANTA = " + sql_quote(code_list) +
                  " AND TEKST_ZA_OBVESTILO <> " + sql_quote(QString());
    if (leave_out_dollar1) sql += " AND TEKST_ZA_OBVESTILO <> " + sql_quote(QStringLiteral("$1"));
    // The names are trimmed and put in capitals like the code list, to match the spelling in
    // RELACIJE.
    for (const QString& t : excluded_tables) sql += " AND IME_TABELE <> " + sql_quote(t.trimmed().toUpper());
    sql += QStringLiteral(" ORDER BY IME_TABELE");
    std::unique_ptr<db::Query> relations;
    if (!odpri_q(sql, relations, database_name)) return {};
    const int count = relations->record_count();
    if (count == 0) return {};

    const QString result = result_table_name(database_name);
    if (result.isEmpty()) return {};
    // The column follows the code field: a text of size 10 gives CHAR(11), SmallInt and Integer
    // both give Integer.
    const QString column = code.type == db::FieldType::BigInt ? QStringLiteral("BIGINT")
                           : integer                          ? QStringLiteral("Integer")
                                    : "CHAR(" + QString::number(code.size + 1) + ")";
    if (!run("CREATE TABLE " + result + " (SIFRA " + column + ")", database_name)) return {};
    // The index is not unique, and must not be: DISTINCT works within one referencing table, so a
    // code used by two tables is in the result twice. If the index cannot be created, the loop
    // below is skipped and the table dropped.
    bool ok = run("CREATE ASCENDING INDEX " + result + "0 ON " + result + " (SIFRA)", database_name);

    TSplash splash;
    if (show_progress) {
        splash.Init(QStringLiteral("Iskanje uporabljenih šifer po tabelah..."));
        splash.AllowCancel(QStringLiteral("&Prekinitev"));
    }
    int row = 0;
    for (relations->first(); ok && !relations->eof(); relations->next()) {
        ++row;
        if (show_progress) {
            if (splash.Cancelled) {
                ok = false;
                break;
            }
            const QString shown = relations->field(QStringLiteral("IME_TABELE")).as_string().trimmed();
            splash.SetText("Tabela: " + shown);
            splash.SetProgress(row, count);
        }
        const QString table = relations->field(QStringLiteral("IME_TABELE")).as_string().trimmed();
        const QString field = relations->field(QStringLiteral("TABELA_IME_POLJA")).as_string().trimmed();
        // A relation to a table this database does not have is passed over, whereas a bad field
        // name ends the whole search.
        if (!is_sql_table_name(table) || !table_exists(table, database_name)) continue;
        if (!is_sql_identifier(field)) {
            show_error("Neveljavno ime polja: " + field);
            ok = false;
            break;
        }
        const QString empty = text ? sql_quote(QString()) : QStringLiteral("0");
        // In SQL a comparison with Null is never true, so rows without a code are left out as
        // well. For integer codes 0 counts as no code.
        ok = run("INSERT INTO " + result + " (SIFRA) SELECT DISTINCT " + field + " FROM " + table + " WHERE " + field +
                     " <> " + empty,
                 database_name);
    }
    // Catches a cancel made while the last table was being read, after the check at the top of the
    // loop.
    if (show_progress && splash.Cancelled) ok = false;
    splash.Done();
    if (!ok) {
        // Dropping the table removes its index too.
        execute_sql("DROP TABLE " + result, false, database_name);
        return {};
    }
    return result;
}

QString collect_used_codes(const QString& code_list, const QString& code_field, const QString& database_name) {
    return used_codes_search(code_list, code_field, {}, database_name, true, false);
}

}  // namespace zeter
