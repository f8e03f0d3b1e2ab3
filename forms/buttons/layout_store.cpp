/*
 * Keeps button layouts, their buttons, the chosen layout and sets of grid layouts in four database
 * tables. The statements run on the connection named by layout_store_connection and are filed
 * under the program's name, so both settings have to be right before a call; left empty, they fall
 * back to the default connection and the running program. layout_store_ready creates what is
 * missing and comes before other use. save_layout ties the parts together: it writes the layout
 * and its buttons, records it as chosen and then drops grid sets that no layout refers to.
 */
#include "forms/buttons/layout_store.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/settings/program_parameters.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "core/text/sql_literals.h"
#include "core/ui/messages.h"
#include "forms/buttons/var_button.h"
#include "forms/buttons/var_buttons.h"

#include <QAction>

namespace zeter {

namespace {

struct TableDef {
    const char* name;
    const char* create;
};

// Used only to create a missing table, so a column changed here does not reach a database that
// already has the table. The text widths return as left() cuts in the functions below and must be
// changed along with them.
const TableDef kTables[] = {
    {"NASTAVITVE_GUMBOV",
     "CREATE TABLE NASTAVITVE_GUMBOV (SIFRA INTEGER NOT NULL PRIMARY KEY, IME_PROGRAMA VARCHAR(30), "
     "FORMA VARCHAR(50), SIFRA_UPORABNIK INTEGER, POSTAJA VARCHAR(20), IZBRANO INTEGER, VRSTIC INTEGER, "
     "OPIS VARCHAR(20))"},
    {"NASTAVITVE_GUMBOV_POS",
     "CREATE TABLE NASTAVITVE_GUMBOV_POS (SIFRA INTEGER NOT NULL, POS_INDEX INTEGER NOT NULL, "
     "BACTION VARCHAR(60), PARAM VARCHAR(20))"},
    {"IZBRANI_GUMBI",
     "CREATE TABLE IZBRANI_GUMBI (IME_PROGRAMA VARCHAR(30), FORMA VARCHAR(50), POSTAJA VARCHAR(20), "
     "SIFRA_UPORABNIK INTEGER, IZBRANA_SIFRA INTEGER)"},
    {"CXGRID_GUMB",
     "CREATE TABLE CXGRID_GUMB (SIFRA INTEGER NOT NULL PRIMARY KEY, IME_PROGRAMA VARCHAR(30), "
     "FORMA VARCHAR(50), OPIS VARCHAR(50), GDATA BLOB SUB_TYPE TEXT)"},
};

QString q(const QString& text) { return quote_sql_text(text); }

// The stored name from the manager's first opening, the same name before it.
QString program() {
    // Lets the functions below work before a manager has set the name.
    if (!layout_store_program().isEmpty())
        return layout_store_program();
    return running_program_name();
}

QString station() { return station_name().left(20); }

bool run(const QString& sql, const SqlParams& params = {}) {
    return execute_sql_params(sql, params, layout_store_connection(), true);
}

std::unique_ptr<db::Query> open(const QString& sql) {
    std::unique_ptr<db::Query> query;
    if (!odpri_q(sql, query, layout_store_connection()))
        return nullptr;
    return query;
}

int next_code(const QString& table) {
    std::unique_ptr<db::Query> max = open(QStringLiteral("SELECT MAX(SIFRA) AS SIFRA FROM ") + table);
    // MAX over an empty table still returns one row, holding null, so the field is tested as well.
    // With 41 as the highest code the next is 42; an empty table, or a query that fails, gives 1.
    if (!max || max->is_empty() || max->field("SIFRA").is_null())
        return 1;
    return static_cast<int>(max->field("SIFRA").as_integer()) + 1;
}

// May be null when no connection has that name; the callers then run their statements without a
// transaction.
db::Connection* store_connection() {
    return db::find_connection(layout_store_connection().isEmpty() ? default_connection_name()
                                                                   : layout_store_connection());
}

// The values are the ids of the manager's "Izbiro shrani za" buttons: "1" is the user, and
// anything else, a missing parameter included, is the station.
bool choice_per_user() {
    return program_parameter_text(QStringLiteral("IZBIRO_GRIDA_NA"), QStringLiteral("0")).trimmed() ==
           QLatin1String("1");
}

}  // namespace

// Returned by reference so that callers can assign to it; the one static string is shared by the
// whole process.
QString& layout_store_connection() {
    static QString name;
    return name;
}

QString& layout_store_program() {
    static QString name;
    return name;
}

QString running_program_name() {
    // Loaded table definitions take precedence over the company's program name.
    if (const TDatoteke* defs = table_definitions())
        return defs->ime_programa;
    return current_company().ime_programa;
}

QString shared_connection_name() {
    db::Connection* shared = shared_connection();
    return shared ? shared->name() : QString();
}

// Returns the names of the tables that can't be used; an empty list means the store is complete.
// Calling it again is harmless, since existing tables are skipped.
QStringList ensure_layout_tables() {
    QStringList missing;
    const QString connection =
        layout_store_connection().isEmpty() ? default_connection_name() : layout_store_connection();
    const bool connected = db::find_connection(connection) != nullptr;
    for (const TableDef& t : kTables) {
        // Without a connection no statement is tried and every table counts as missing.
        if (!connected) {
            missing << QString::fromLatin1(t.name);
            continue;
        }
        const QString name = QString::fromLatin1(t.name);
        if (table_exists(name, layout_store_connection()))
            continue;
        QString error;
        execute_sql_ex(QString::fromLatin1(t.create), false, layout_store_connection(), false, 0, &error);
        // The table is looked up again after creation, so it counts as present only if the
        // database really shows it.
        if (!error.isEmpty() || !table_exists(name, layout_store_connection()))
            missing << name;
    }
    return missing;
}

bool layout_store_ready() {
    const QStringList missing = ensure_layout_tables();
    if (missing.isEmpty())
        return true;
    // Said once per connection; the feature then works without the store.
    static QStringList reported;
    // An empty store name means the default connection, so the key holds both names; a change of
    // either one brings the message again. Only the message is limited: the tables are checked on
    // each call, so the store comes into use as soon as they exist.
    const QString key = layout_store_connection() + QLatin1Char('|') + default_connection_name();
    if (reported.contains(key))
        return false;
    reported << key;
    show_error(QStringLiteral("Nastavitve gumbov niso na voljo: v bazi ni tabel %1.").arg(missing.join(QStringLiteral(", "))));
    return false;
}

std::vector<LayoutRow> layouts_for_form(const QString& form) {
    std::vector<LayoutRow> out;
    // Picks the layouts of this user, of this station and those meant for everyone. arg() is
    // applied to the piece with the user's number alone, so a "%1" inside a program or form name
    // is not replaced.
    const QString sql = QStringLiteral("SELECT * FROM NASTAVITVE_GUMBOV WHERE IME_PROGRAMA = ") + q(program()) +
                        QStringLiteral(" AND FORMA = ") + q(form.left(50)) +
                        QStringLiteral(" AND (SIFRA_UPORABNIK = %1").arg(current_company().user_id) +
                        QStringLiteral(" OR POSTAJA = ") + q(station()) +
                        QStringLiteral(" OR (SIFRA_UPORABNIK = 0 AND POSTAJA = ") + q(QString()) +
                        QStringLiteral(")) ORDER BY SIFRA");
    std::unique_ptr<db::Query> query = open(sql);
    if (!query)
        return out;
    for (query->first(); !query->eof(); query->next())
        out.push_back({static_cast<int>(query->field("SIFRA").as_integer()), query->field("OPIS").as_string().trimmed(),
                       static_cast<int>(query->field("VRSTIC").as_integer()),
                       static_cast<int>(query->field("SIFRA_UPORABNIK").as_integer()),
                       query->field("POSTAJA").as_string().trimmed(),
                       static_cast<int>(query->field("IZBRANO").as_integer())});
    return out;
}

// The code is the table's primary key, so neither program nor form is needed. None stands for a
// missing row as well as for a failed query.
std::optional<LayoutRow> layout_by_code(int code) {
    std::unique_ptr<db::Query> query = open(QStringLiteral("SELECT * FROM NASTAVITVE_GUMBOV WHERE SIFRA = %1").arg(code));
    if (!query || query->is_empty())
        return std::nullopt;
    return LayoutRow{code, query->field("OPIS").as_string().trimmed(),
                     static_cast<int>(query->field("VRSTIC").as_integer()),
                     static_cast<int>(query->field("SIFRA_UPORABNIK").as_integer()),
                     query->field("POSTAJA").as_string().trimmed(),
                     static_cast<int>(query->field("IZBRANO").as_integer())};
}

// The user decides first: user 7 gives Uporabnik whatever the station says. With user 0 a station
// name gives Postaja. The blank that save_layout stores for the other owners was trimmed away on
// reading, so it counts as empty and gives Vse.
LayoutOwner owner_of(const LayoutRow& row) {
    if (row.sifra_uporabnik >= 1)
        return LayoutOwner::Uporabnik;
    return row.postaja.isEmpty() ? LayoutOwner::Vse : LayoutOwner::Postaja;
}

// Returns the layout's code, or 0 when it could not be written. Code 0 asks for a new layout; any
// other is replaced by deleting its rows and inserting them again under the same code.
int save_layout(const QString& form_name, int code, const QString& opis, LayoutOwner owner, bool privzeta,
                const TVarButtons& bar) {
    const QString form = form_name.left(50);
    const int user = current_company().user_id;
    // One transaction: the old rows go only together with the new ones in place.
    db::Connection* connection = store_connection();
    if (QString why; connection && !start_unit_transaction(connection, &why)) {
        show_error(why);
        return 0;
    }
    bool ok = true;
    // After the first failure && keeps later statements from running, so the steps can be listed
    // without a check after each one.
    auto step = [&ok](const QString& sql, const SqlParams& params = {}) { ok = ok && run(sql, params); };
    if (code != 0) {
        step(QStringLiteral("DELETE FROM NASTAVITVE_GUMBOV WHERE SIFRA = %1").arg(code));
        step(QStringLiteral("DELETE FROM NASTAVITVE_GUMBOV_POS WHERE SIFRA = %1").arg(code));
    }
    // Limits the reset below to layouts of the same owner, so saving for one user leaves the
    // preferred layout of a station or of another user alone.
    const QString owner_condition =
        (owner == LayoutOwner::Uporabnik ? QStringLiteral(" AND SIFRA_UPORABNIK = %1").arg(user)
                                         : QStringLiteral(" AND SIFRA_UPORABNIK = 0")) +
        QStringLiteral(" AND POSTAJA = ") + q(owner == LayoutOwner::Postaja ? station() : QString());
    // A layout for a station or a user becomes the preferred one just by being saved; one for
    // everyone does so only when marked as default.
    const bool preferred = owner != LayoutOwner::Vse || privzeta;
    // Has to precede the insert, or it would also clear the mark of the row being saved.
    if (preferred)
        step(QStringLiteral("UPDATE NASTAVITVE_GUMBOV SET IZBRANO = 0 WHERE IME_PROGRAMA = ") + q(program()) +
             QStringLiteral(" AND FORMA = ") + q(form) + owner_condition);
    // Taken inside the transaction, and only while the steps so far have succeeded.
    if (ok && code == 0)
        code = next_code(QStringLiteral("NASTAVITVE_GUMBOV"));
    step(QStringLiteral("INSERT INTO NASTAVITVE_GUMBOV (SIFRA, IME_PROGRAMA, FORMA, SIFRA_UPORABNIK, POSTAJA, "
                        "IZBRANO, VRSTIC, OPIS) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
         {{{}, code},
          {{}, program()},
          {{}, form},
          {{}, owner == LayoutOwner::Uporabnik ? user : 0},
          {{}, owner == LayoutOwner::Postaja ? station() : QStringLiteral(" ")},
          {{}, preferred ? 1 : 0},
          {{}, bar.LineCount},
          {{}, opis.left(20)}});
    // The positions table has no key of its own, so rows left under a newly taken code would
    // silently join this layout. When replacing, they are already gone.
    step(QStringLiteral("DELETE FROM NASTAVITVE_GUMBOV_POS WHERE SIFRA = %1").arg(code));
    for (const TVarButton& b : bar.Buttons) {
        if (!ok)
            break;
        // Empty places are not stored; a gap in POS_INDEX stands for them.
        if (!b.Button || !b.Button->has_action())
            continue;
        // The action is stored by its object name, so renaming an action cuts stored layouts off
        // from it. The tag goes into PARAM as text, the form delete_unreferenced_grid_sets
        // compares.
        step(QStringLiteral("INSERT INTO NASTAVITVE_GUMBOV_POS (SIFRA, POS_INDEX, BACTION, PARAM) VALUES (?, ?, ?, ?)"),
             {{{}, code}, {{}, b.PosIndex}, {{}, b.Button->action()->objectName()}, {{}, QString::number(b.Button->tag)}});
    }
    // The saved layout also becomes the chosen one; if that can't be recorded, the save counts as
    // failed.
    ok = ok && save_chosen_layout(form, code);
    // Waits until the new positions are in. Run earlier, after the old ones were deleted, it would
    // drop grid sets that the replaced layout still uses. Its own failure does not undo the save.
    if (ok)
        delete_unreferenced_grid_sets();
    if (connection) {
        if (!ok) {
            rollback_transaction(connection);
            return 0;
        }
        // The code counts only once the commit has succeeded.
        if (!commit_transaction(connection))
            return 0;
    }
    return ok ? code : 0;
}

void delete_layout(int code) {
    run(QStringLiteral("DELETE FROM NASTAVITVE_GUMBOV_POS WHERE SIFRA = %1").arg(code));
    run(QStringLiteral("DELETE FROM NASTAVITVE_GUMBOV WHERE SIFRA = %1").arg(code));
    // Comes last, because sets used only by this layout become unreferenced with its rows gone.
    delete_unreferenced_grid_sets();
}

// Keeps one chosen layout for each program and form, either by user or by station as the parameter
// says.
bool save_chosen_layout(const QString& form_name, int code) {
    const QString form = form_name.left(50);
    const bool per_user = choice_per_user();
    const int user = current_company().user_id;
    QString owner_condition;
    if (per_user)
        owner_condition = QStringLiteral("AND SIFRA_UPORABNIK = %1").arg(user);
    else
        owner_condition = QStringLiteral("AND POSTAJA = ") + q(station());
    const QString delete_old = QStringLiteral("DELETE FROM IZBRANI_GUMBI WHERE IME_PROGRAMA = ") + q(program()) +
                               QStringLiteral(" AND FORMA = ") + q(form) + QLatin1Char(' ') + owner_condition;
    // The owner column that does not apply is stored as null. SQL equality does not match null, so
    // replacing a station's choice leaves the users' choices in place, and the other way round.
    const QVariant station_value = per_user ? QVariant() : QVariant(station());
    const QVariant user_value = per_user ? QVariant(user) : QVariant();
    // One transaction: the old choice goes only with the new one in place.
    db::Connection* connection = store_connection();
    if (QString why; connection && !start_unit_transaction(connection, &why)) {
        show_error(why);
        return false;
    }
    // The insert runs only after a successful delete, so a failure can't leave two choices side by
    // side.
    bool ok = run(delete_old);
    if (ok)
        ok = run(QStringLiteral("INSERT INTO IZBRANI_GUMBI (IME_PROGRAMA, FORMA, POSTAJA, SIFRA_UPORABNIK, IZBRANA_SIFRA) "
                                "VALUES (?, ?, ?, ?, ?)"),
                 {{{}, program()}, {{}, form}, {{}, station_value}, {{}, user_value}, {{}, code}});
    if (!connection)
        return ok;
    if (!ok) {
        rollback_transaction(connection);
        return false;
    }
    return commit_transaction(connection);
}

void delete_unreferenced_grid_sets() {
    // Set 17 stays while a layout of the same program has a button with action actNastaviGride and
    // PARAM '17'. The join leaves out positions whose layout row is gone, so they don't keep a set
    // alive.
    run(QStringLiteral("DELETE FROM CXGRID_GUMB G WHERE G.IME_PROGRAMA = ") + q(program()) +
        QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM NASTAVITVE_GUMBOV_POS P JOIN NASTAVITVE_GUMBOV N "
                       "ON N.SIFRA = P.SIFRA WHERE N.IME_PROGRAMA = G.IME_PROGRAMA "
                       "AND P.BACTION = 'actNastaviGride' AND P.PARAM = CAST(G.SIFRA AS VARCHAR(20)))"));
}

std::optional<int> insert_grid_layout_set(const QString& form, const QString& opis, const QString& gdata) {
    // The code is what a button must carry as its tag for the set to count as referenced in
    // delete_unreferenced_grid_sets.
    const int code = next_code(QStringLiteral("CXGRID_GUMB"));
    if (!run(QStringLiteral("INSERT INTO CXGRID_GUMB (SIFRA, IME_PROGRAMA, FORMA, OPIS, GDATA) VALUES (?, ?, ?, ?, ?)"),
             {{{}, code}, {{}, program()}, {{}, form.left(50)}, {{}, opis.left(50)}, {{}, gdata}}))
        return std::nullopt;
    return code;
}

}  // namespace zeter
