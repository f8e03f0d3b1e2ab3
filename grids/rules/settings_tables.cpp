/*
 * Reads and changes the rows of the colour-rule and extra-column tables. A SettingsTable pairs a
 * table name with its connection, and the functions take that pair, so the ordinary and cx
 * variants share the same code. Table and column names are put into the SQL text, while values
 * travel as parameters. Changes of several rows are handed over as one list of statements to run
 * in a transaction. Codes come from next_settings_code, which swapping calls itself and which
 * suits the new code that copying expects.
 */
#include "grids/rules/settings_tables.h"

#include "core/db/query.h"
#include "core/sql/activity_log.h"
#include "core/sql/executor.h"
#include "core/sql/live_row_writer.h"
#include "core/sql/open_helpers.h"
#include "core/sql/sql_error_report.h"
#include "core/state/table_definitions.h"
#include "core/db/db_error.h"
#include "core/ui/messages.h"
#include "grids/layout/grid_store.h"
#include "grids/rules/colour_rules.h"

namespace zeter::grids {

namespace {

// Lists the columns in the order of the table definition, which copy_settings_row relies on; a
// table without a definition gives an empty string.
QString columns_of(const QString& table) {
    const trec_datoteka* def = grid_table_definitions().find(table);
    QStringList names;
    if (def)
        for (const auto& f : def->polje)
            names << f.ime;
    return names.join(QStringLiteral(", "));
}

}  // namespace

SettingsTable colour_rule_table(bool cx) {
    return {cx ? QStringLiteral("CXBARVANJE_GRIDA") : QStringLiteral("BARVANJE_GRIDA"),
            cx ? cx_connection_name() : grid_connection_name(), cx};
}

SettingsTable extra_column_table(bool cx) {
    return {cx ? QStringLiteral("CXDODATNA_POLJA_NA_GRIDU") : QStringLiteral("DODATNA_POLJA_NA_GRIDU"),
            cx ? cx_connection_name() : grid_connection_name(), cx};
}

bool ensure_settings_table(const SettingsTable& t) {
    // An empty connection is reported here, before any attempt to create the table.
    if (!t.usable()) {
        show_error(cannot_store_text());
        return false;
    }
    return ensure_grid_table(t.table, t.connection);
}

std::unique_ptr<db::Query> open_settings_list(const SettingsTable& t, const ListFilter& f) {
    if (!ensure_settings_table(t))
        return nullptr;
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE FORM = :FORM AND GRID = :GRID AND IME_PROGRAMA = :PROGRAM")
                      .arg(t.table);
    // Both conditions must hold, and an empty or NULL owner passes. A row with a workstation but
    // no user is listed on that workstation for every user; a row with both needs both to match.
    if (f.own_only)
        sql += QStringLiteral(" AND (COALESCE(LASTNIK_POSTAJA, '') = '' OR LASTNIK_POSTAJA = :POSTAJA)"
                              " AND (COALESCE(LASTNIK_UPORABNIK, '') = '' OR LASTNIK_UPORABNIK = :UPORABNIK)");
    sql += QStringLiteral(" ORDER BY SIFRA");
    auto q = std::make_unique<db::Query>();
    q->set_connection_name(t.connection);
    // The list is editable: update_table and key_fields tell the live query which table to write
    // to and that SIFRA identifies the row.
    make_live(*q);
    q->update_table = t.table;
    q->key_fields = QStringLiteral("SIFRA");
    q->set_param_create(true);
    q->set_sql(sql);
    q->set_param(QStringLiteral("FORM"), f.form_key);
    q->set_param(QStringLiteral("GRID"), f.grid_key);
    q->set_param(QStringLiteral("PROGRAM"), f.program);
    // These two parameters occur in the SQL only with own_only, so they are set under the same
    // condition. The cut to 20 characters matches the one in owner_record_exists.
    if (f.own_only) {
        q->set_param(QStringLiteral("POSTAJA"), f.station.left(20));
        q->set_param(QStringLiteral("UPORABNIK"), f.user.left(20));
    }
    // Fetching is inside the try as well, so an error while reading rows is reported like one on
    // opening, and the caller gets null instead of a partial list.
    try {
        q->open();
        q->fetch_all();
    } catch (const db::DbException& e) {
        show_sql_error(QString(), sql, e.message(), QString());
        return nullptr;
    }
    return q;
}

int next_settings_code(const SettingsTable& t) {
    // 0 is free to mean failure because a successful read of an empty table gives 1; a highest
    // code of 41 gives 42. Callers must check for 0 before using the result.
    if (!t.usable())
        return 0;
    std::unique_ptr<db::Query> q;
    if (!odpri_q(QStringLiteral("SELECT MAX(SIFRA) AS SIFRA FROM %1").arg(t.table), q, t.connection))
        return 0;
    q->first();
    return q->eof() ? 1 : static_cast<int>(q->field(0).as_integer()) + 1;
}

bool swap_rule_codes(const SettingsTable& t, int b, int c) {
    const int n = next_settings_code(t);
    if (n <= 0)
        return false;
    // Must come before the swap: a row still parked at -5 would be caught by the third move and
    // end up with code c together with the swapped one.
    if (!execute_sql_params(QStringLiteral("UPDATE %1 SET SIFRA = :N WHERE SIFRA = -5").arg(t.table),
                            {{QStringLiteral("N"), n}}, t.connection))
        return false;
    // Nothing to swap, yet the result is true, since the clean-up of the parking code has
    // succeeded.
    if (b <= 0 || c <= 0 || b == c)
        return true;
    const QString move = QStringLiteral("UPDATE %1 SET SIFRA = :TO WHERE SIFRA = :FROM").arg(t.table);
    // With b = 3 and c = 7, row 3 moves to -5, row 7 to 3, and the parked row to 7. Parking keeps
    // the two rows from sharing a code at any step, and the order of the moves is essential.
    return run_in_transaction(t.connection, {{move, {{QStringLiteral("TO"), -5}, {QStringLiteral("FROM"), b}}},
                                             {move, {{QStringLiteral("TO"), b}, {QStringLiteral("FROM"), c}}},
                                             {move, {{QStringLiteral("TO"), c}, {QStringLiteral("FROM"), -5}}}});
}

// Entries of forms and texts belong to the code at the same index; where either list is shorter,
// the log row gets an empty string.
bool delete_settings_rows(const SettingsTable& t, const std::vector<int>& codes, const std::vector<QString>& forms,
                          const std::vector<QString>& texts) {
    std::vector<GridStatement> statements;
    for (int code : codes)
        statements.push_back({QStringLiteral("DELETE FROM %1 WHERE SIFRA = :SIFRA").arg(t.table),
                              {{QStringLiteral("SIFRA"), code}}});
    // No codes is a success, with neither a transaction nor a log row.
    if (statements.empty())
        return true;
    if (!run_in_transaction(t.connection, statements))
        return false;
    // The activity log records what went; its own failure does not bring the rows back.
    for (std::size_t i = 0; i < codes.size(); ++i)
        log_activity(QString(), QStringLiteral("003"), i < forms.size() ? forms[i] : QString(),
                     i < texts.size() ? texts[i] : QString(), QString(), t.connection);
    return true;
}

// The new code takes the place of SIFRA and the other columns are copied by name. For columns
// "SIFRA, A, B" the statement inserts into (SIFRA, A, B) and selects :NOVA, A, B. A table without
// a definition is refused, since there would be no columns to name.
bool copy_settings_row(const SettingsTable& t, int code, int new_code) {
    QString columns = columns_of(t.table);
    QString rest = columns;
    rest = rest.mid(7);  // "SIFRA, ": SIFRA is the first column
    if (columns.isEmpty() || new_code <= 0)
        return false;
    return execute_sql_params(QStringLiteral("INSERT INTO %1 (%2) SELECT :NOVA, %3 FROM %1 WHERE SIFRA = :SIFRA")
                                  .arg(t.table, columns, rest),
                              {{QStringLiteral("NOVA"), new_code}, {QStringLiteral("SIFRA"), code}}, t.connection);
}

bool owner_record_exists(const SettingsTable& t, const ListFilter& f, int owner, int user_id, int code) {
    QString sql = QStringLiteral("SELECT SIFRA FROM %1 WHERE FORM = :FORM AND GRID = :GRID AND IME_PROGRAMA = :PROGRAM")
                      .arg(t.table);
    // Names and values alternate in this list, so each addition below must append a pair, and only
    // for a parameter its SQL contains.
    QStringList values{QStringLiteral("FORM"), f.form_key, QStringLiteral("GRID"), f.grid_key,
                       QStringLiteral("PROGRAM"), f.program};
    // The owner kinds exclude each other: a workstation row must have no user, a user row no
    // workstation, and any other number means neither is set. COALESCE lets NULL count as empty or
    // 0.
    if (owner == 1) {
        sql += QStringLiteral(" AND LASTNIK_POSTAJA = :POSTAJA AND COALESCE(LASTNIK_UPORABNIK, '') = ''"
                              " AND COALESCE(LASTNIK_ID_UPORABNIK, 0) = 0");
        values << QStringLiteral("POSTAJA") << f.station.left(20);
    } else if (owner == 2) {
        sql += QStringLiteral(" AND COALESCE(LASTNIK_POSTAJA, '') = '' AND LASTNIK_UPORABNIK = :UPORABNIK"
                              " AND LASTNIK_ID_UPORABNIK = :ID");
        values << QStringLiteral("UPORABNIK") << f.user.left(20) << QStringLiteral("ID") << QString::number(user_id);
    } else {
        sql += QStringLiteral(" AND COALESCE(LASTNIK_POSTAJA, '') = '' AND COALESCE(LASTNIK_UPORABNIK, '') = ''"
                              " AND COALESCE(LASTNIK_ID_UPORABNIK, 0) = 0");
    }
    // Leaves out the record being edited, which would otherwise be found as its own duplicate.
    sql += QStringLiteral(" AND SIFRA <> :SIFRA");
    values << QStringLiteral("SIFRA") << QString::number(code);
    std::unique_ptr<db::Query> q;
    // A query that fails to open gives false too, so false alone does not prove that the owner is
    // free.
    if (!odpri_q_param(sql, q, values, t.connection))
        return false;
    q->first();
    return !q->eof();
}

// Builds the statement without running it, so a caller can put several into one transaction. No
// owner column is named in it, which is how the row comes to belong to everybody.
GridStatement colour_rule_insert(const QString& table, const QString& program, const QString& form_key,
                                 const QString& grid_key, const ColourRule& r, const ChangeStamp& stamp) {
    // Placeholders are matched by position, so the values must keep the exact column order; note
    // that FORMULA_1 and FORMULA_2 stand before OPERATOR_2. Names, operators and fields are cut to
    // fixed lengths, while the four formulas are passed whole.
    return {QStringLiteral("INSERT INTO %1 (SIFRA, IME_PROGRAMA, FORM, GRID, NAZIV, POLJE_1, OPERATOR_1, POLJE_2, "
                           "FORMULA_1, FORMULA_2, OPERATOR_2, POLJE_3, OPERATOR_3, POLJE_4, FORMULA_3, FORMULA_4, "
                           "POLJE_POBARVAJ, BARVA_TEKSTA, BARVA_PODLAGE, SPR_UPORABNIK, SPR_ID_UPORABNIK, SPR_KDAJ, "
                           "SPR_POSTAJA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(table),
            {{{}, r.sifra},
             {{}, program.left(20)},
             {{}, form_key.left(40)},
             {{}, grid_key.left(40)},
             {{}, r.naziv.left(100)},
             {{}, r.polje_1.left(60)},
             {{}, r.operator_1.left(20)},
             {{}, r.polje_2.left(100)},
             {{}, r.formula_1},
             {{}, r.formula_2},
             {{}, r.operator_2.left(10)},
             {{}, r.polje_3.left(60)},
             {{}, r.operator_3.left(20)},
             {{}, r.polje_4.left(100)},
             {{}, r.formula_3},
             {{}, r.formula_4},
             {{}, r.polje_pobarvaj.left(60)},
             {{}, r.barva_teksta},
             {{}, r.barva_podlage},
             {{}, stamp.user.left(20)},
             {{}, stamp.user_id},
             {{}, stamp.when},
             {{}, stamp.station.left(20)}}};
}

}  // namespace zeter::grids
