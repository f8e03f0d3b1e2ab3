/*
 * Composes the SQL that creates and drops indexes and triggers, and runs it on the connection that
 * schema_connection gives. The routines that take a table name trim and upper-case it, look in the
 * catalogue for what exists, and let a name into a statement once is_sql_identifier accepts it.
 * Both the defined indexes and the rows of DODATNI_INDEKSI pass through create_index_sql_str,
 * which answers with an empty string when it cannot express the index. Drivers 'I' and 'O' have
 * their own catalogue queries and syntax; for another driver no statement is built.
 */
#include "schema/index_statements.h"

#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/paths/oracle_names.h"
#include "core/sql/executor.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "core/ui/messages.h"
#include "schema/catalogue.h"

namespace zeter {

namespace {

// Each entry is tested trimmed, so spaces around a comma are accepted. An empty list is refused
// too, because an index needs at least one column.
bool fields_are_identifiers(const QStringList& fields) {
    for (const QString& f : fields)
        if (!is_sql_identifier(f.trimmed())) return false;
    return !fields.isEmpty();
}

// The names an index query gives, trimmed.
QStringList read_names(const QString& sql, const QString& connection) {
    // The names are copied out and the query is closed on return, so the callers run ALTER and
    // DROP with this catalogue query no longer open. If it cannot be opened the list is empty and
    // the callers drop nothing.
    QStringList names;
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection;
    o.show_errors = false;
    if (!odpri_q(sql, q, o)) return names;
    for (q->first(); !q->eof(); q->next()) names << q->field(0).as_string().trimmed();
    return names;
}

}  // namespace

QString create_index_sql_str(const TDatoteke& defs, int Ix, const QString& ime_tabele, const QString& polja) {
    QString fields = polja;
    bool unique = false;
    bool descending = false;
    // Each marker is looked for at position 1, then at 0, and is taken out once, so the two may
    // stand in either order. In "#$IME" the "$" goes from position 1, leaving "#IME"; then the "#"
    // goes from position 0, leaving "IME", unique and descending.
    for (const QChar marker : {QChar(u'$'), QChar(u'#')}) {
        for (const int at : {1, 0}) {
            if (fields.size() > at && fields.at(at) == marker) {
                fields.remove(at, 1);
                (marker == u'$' ? unique : descending) = true;
                break;
            }
        }
    }
    if (Ix == 0) unique = true;
    const QString table = ime_tabele.trimmed().toUpper();
    const QStringList parts = fields.split(u',');
    // The names become part of the statement text, since DDL cannot bind them as parameters, so
    // the check has to come before any of it is put together.
    if (!is_sql_identifier(table) || !fields_are_identifiers(parts)) return {};
    QString sql = QStringLiteral("CREATE ");
    if (unique) sql += QStringLiteral("UNIQUE ");
    // Table "kupci", index 2 and "#IME,KRAJ" give CREATE DESCENDING INDEX KUPCI2 ON
    // KUPCI(IME,KRAJ).
    if (defs.driver == u'I') {
        if (descending) sql += QStringLiteral("DESCENDING ");
        return sql + "INDEX " + table + QString::number(Ix) + " ON " + table + "(" + fields + ")";
    }
    if (defs.driver == u'O') {
        if (descending) return {};
        QStringList trimmed;
        for (const QString& p : parts) trimmed << p.trimmed();
        return sql + "INDEX " + table + QString::number(Ix) + " ON " + table + " (" + trimmed.join(", ") + ")";
    }
    return {};
}

void tabela_brisi_indexe(const TDatoteke& defs, const QString& ime_tabele, const QString& baza) {
    const QString c = schema_connection(defs, baza);
    const QString table = sql_quote(ime_tabele.trimmed().toUpper());
    if (defs.driver == u'I') {
        // Each index takes two statements, sent one after the other: it is deactivated first and
        // then dropped. A name that is no plain identifier is skipped, not quoted.
        for (const QString& name : read_names("select RDB$INDEX_NAME from RDB$INDICES where RDB$RELATION_NAME=" + table, c)) {
            if (!is_sql_identifier(name)) continue;
            execute_sql("ALTER INDEX " + name + " INACTIVE;", false, c);
            execute_sql("DROP INDEX " + name + ";", false, c);
        }
    } else if (defs.driver == u'O') {
        for (const QString& name : read_names("SELECT INDEX_NAME FROM ALL_INDEXES WHERE OWNER=" +
                                                  sql_quote(oracle_schema(0)) + " AND TABLE_NAME=" + table,
                                              c)) {
            if (!is_sql_identifier(name)) continue;
            execute_sql("ALTER INDEX " + name + " UNUSABLE", false, c);
            execute_sql("DROP INDEX " + name, false, c);
        }
    }
}

void tabela_brisi_trigerje(const TDatoteke& defs, const QString& ime_tabele, const QString& baza) {
    const QString c = schema_connection(defs, baza);
    const QString table = sql_quote(ime_tabele.trimmed().toUpper());
    QStringList names;
    if (defs.driver == u'I')
        names = read_names("SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME=" + table, c);
    else if (defs.driver == u'O')
        names = read_names("SELECT TRIGGER_NAME FROM ALL_TRIGGERS WHERE OWNER=" + sql_quote(oracle_schema(0)) +
                               " AND TABLE_NAME=" + table,
                           c);
    // Driver 'I' gets a closing semicolon and 'O' none, as with the indexes. For another driver
    // the list has stayed empty and nothing runs.
    for (const QString& name : names) {
        if (!is_sql_identifier(name)) continue;
        execute_sql("DROP TRIGGER " + name + (defs.driver == u'I' ? ";" : ""), false, c);
    }
}

void reconnect_for_metadata(const QString& connection_name) {
    db::Connection* c = db::find_connection(connection_name);
    // Closing would end a running transaction and cut off open datasets, so with either of them
    // the connection keeps the metadata it has.
    if (!c || c->in_explicit() || c->open_dataset_count() > 0) return;
    try {
        c->close();
        c->open();
    } catch (const db::DbException&) {
        // the next statement reports a connection that did not come back
    }
}

void kreiraj_vse_indexe(const TDatoteke& defs, const QString& ime_tabele, const QString& baza) {
    const QString name = ime_tabele.trimmed().toUpper();
    const trec_datoteka* t = defs.find(name);
    if (!t) {
        show_error("Nepoznano ime tabele " + name + "!");
        return;
    }
    const QString c = schema_connection(defs, baza);
    if (!tabela_obstaja(defs, name, c)) return;
    if (defs.driver == u'I' || defs.driver == u'O') {
        // The position in the definition is also the index number, so reordering t->index changes
        // which columns a name such as KUPCI1 stands for. Existence is asked by table and number,
        // not by columns.
        for (int i = 0; i < t->index.size(); ++i)
            if (!index_obstaja(defs, name, i, c))
                execute_sql(create_index_sql_str(defs, i, name, t->index.at(i).trimmed()), false, c);
    }
    kreiraj_dodatne_indexe(defs, name, c);
    // Comes last, so that one reconnect covers the defined and the extra indexes together.
    if (defs.driver == u'I') reconnect_for_metadata(c);
}

void brisi_vse_indexe(const TDatoteke& defs, const QString& ime_tabele, const QString& baza) {
    const QString name = ime_tabele.trimmed().toUpper();
    if (!defs.find(name)) {
        show_error("Nepoznano ime tabele " + name + "!");
        return;
    }
    const QString c = schema_connection(defs, baza);
    if (!tabela_obstaja(defs, name, c)) return;
    tabela_brisi_indexe(defs, name, c);
    if (defs.driver == u'I') reconnect_for_metadata(c);
}

bool kreiraj_dodatne_indexe(const TDatoteke& defs, const QString& ime_tabele, const QString& baza) {
    const QString table = ime_tabele.trimmed().toUpper();
    const QString c = schema_connection(defs, baza);
    // Without the DODATNI_INDEKSI table there is nothing to build, which counts as success.
    if (table == QLatin1String("DODATNI_INDEKSI") || !tabela_obstaja(defs, QStringLiteral("DODATNI_INDEKSI"), c))
        return true;
    if (defs.driver != u'I' && defs.driver != u'O') return true;
    std::unique_ptr<db::Query> q;
    if (!odpri_q("SELECT * FROM DODATNI_INDEKSI WHERE IME_TABELE=" + sql_quote(table) + " ORDER BY ZS", q, c))
        return false;
    bool ok = true;
    // The number follows the row's place in ZS order and advances on skipped rows too: if the
    // second of three rows is refused, the third is still built as 103.
    int number = 101;
    for (q->first(); !q->eof(); q->next(), ++number) {
        QStringList columns;
        for (const char* column : {"POLJE1", "POLJE2", "POLJE3", "POLJE4", "POLJE5"}) {
            const QString name = q->field(QLatin1String(column)).as_string().trimmed();
            // Empty columns are left out, except an empty POLJE1: it stays as the first entry, so
            // that the identifier check sees the gap instead of POLJE2 quietly moving to the
            // front.
            if (!name.isEmpty() || columns.isEmpty()) columns << name;
        }
        QString fields = columns.join(u',');
        // The sort direction travels as the "#" marker: IME and KRAJ with SORTIRANJE 1 become
        // "#IME,KRAJ".
        if (q->field(QStringLiteral("SORTIRANJE")).as_integer() == 1) fields.prepend(u'#');
        const QString sql = create_index_sql_str(defs, number, table, fields);
        // A descending row on driver 'O' also ends here, as no statement is built for it.
        if (sql.isEmpty()) {
            // Rows are typed in by administrators: a name that is no identifier never reaches SQL.
            show_error("Neveljavna definicija dodatnega indeksa " + table + QString::number(number) + ": " + fields);
            ok = false;
            continue;
        }
        // A column dropped since the row was stored: say which, and build the others.
        QStringList gone;
        for (const QString& column : columns)
            if (!polje_obstaja(defs, table, column, c)) gone << column;
        if (!gone.isEmpty()) {
            show_error("Dodatnega indeksa " + table + QString::number(number) + " ni mogoče kreirati: v tabeli " +
                       table + (gone.size() == 1 ? " ni polja " : " ni polj ") + gone.join(", ") + ".");
            ok = false;
            continue;
        }
        QString error;
        execute_sql_ex(sql, true, c, true, 0, &error);
        if (!error.isEmpty()) ok = false;
    }
    return ok;
}

}  // namespace zeter
