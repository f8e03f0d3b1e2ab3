/*
 * Widens a CHAR column in place by ALTER TABLE, after clearing away what could block it, and
 * grants read access to PUBLIC. The current length is measured first, so a column that is already
 * long enough costs no change. Otherwise the indexes go if asked, then the dependents, then the
 * type changes, and the indexes come back last. Names are put into the SQL text unquoted, so they
 * are checked as identifiers before they are used.
 */
#include "schema/widen_column.h"

#include "core/db/query.h"
#include "core/sql/conditions.h"
#include "core/sql/executor.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "core/ui/message_marks.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "schema/catalogue.h"
#include "schema/domains.h"
#include "schema/index_statements.h"

namespace zeter {

namespace {

struct Dependent {
    QString name;
    int type = 0;
};

// Reads the Firebird catalogue for the views (1), triggers (2) and procedures (5) that use the
// column. Names come back padded with blanks, hence the trim. The list is also empty when the
// query cannot be opened, as errors are not shown here.
std::vector<Dependent> dependents(const QString& table, const QString& column, const QString& connection) {
    std::vector<Dependent> out;
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection;
    o.show_errors = false;
    if (!odpri_q("select RDB$DEPENDENT_NAME, RDB$DEPENDENT_TYPE from RDB$DEPENDENCIES  where RDB$DEPENDENT_TYPE IN "
                 "(1,2,5)  AND RDB$DEPENDED_ON_NAME = " + sql_quote(table) + " AND RDB$FIELD_NAME = " + sql_quote(column),
                 q, o))
        return out;
    for (q->first(); !q->eof(); q->next())
        out.push_back({q->field(0).as_string().trimmed(), static_cast<int>(q->field(1).as_integer())});
    return out;
}

// False for a server not marked as Firebird, whatever its other flags say.
bool older_than_25() {
    const TPodatkiIBInfo& info = current_company().IBInfo;
    return info.ver_firebird && !info.ver_fb_25;
}

}  // namespace

int polje_dolzina(const TDatoteke& defs, const QString& Tabela, const QString& Polje, const QString& Baza) {
    std::unique_ptr<db::Query> q;
    const QString table = Tabela.trimmed().toUpper();
    if (!is_sql_table_name(table)) return 0;
    OdpriQOptions o;
    o.connection_name = schema_connection(defs, Baza);
    o.show_errors = false;
    // The condition 1=0 returns no rows; only the column descriptions of the result are wanted.
    if (!odpri_q("SELECT * FROM " + table + " WHERE 1=0", q, o)) return 0;
    const db::Field f = q->field(Polje.trimmed());
    if (!f.exists()) return 0;
    const db::FieldType t = f.type();
    return t == db::FieldType::Char || t == db::FieldType::VarChar ? f.def().size : 0;
}

bool zamenjaj_polje(TDatoteke& defs, const QString& Tabela, const QString& Polje, int Dolzina, bool BrisiIndexe,
                    bool DatabaseReConnect, const QString& Baza, bool BrisiRelacije) {
    const QString table = Tabela.trimmed().toUpper();
    const QString column = Polje.trimmed().toUpper();
    const QString c = schema_connection(defs, Baza);
    if (!is_sql_identifier(table) || !is_sql_identifier(column)) {
        show_error("Neveljavno ime polja " + kQuote + column + kQuote + " v tabeli " + table);
        return false;
    }
    if (!tabela_obstaja(defs, table, c)) return false;
    const QString length = QString::number(Dolzina);
    // This branch uses MODIFY and returns before the length check and the index, domain and
    // dependency steps. Success means that no error text came back.
    if (defs.driver == u'O' || current_company().IBInfo.ver_novell_nw) {
        TSplash splash;
        splash.Init(QString::fromUtf8("Širitev polja ") + column + " v tabeli " + table + "...");
        QString error;
        execute_sql_ex("ALTER TABLE " + table + " MODIFY (" + column + " CHAR(" + length + "))", true, c, true, 0, &error);
        if (DatabaseReConnect) reconnect_for_metadata(c);
        splash.Done();
        return error.isEmpty();
    }
    if (defs.driver != u'I') return false;
    if (polje_dolzina(defs, table, column, c) >= Dolzina) return true;

    preveri_merko_domene(defs, c, true);
    const QString domain = QStringLiteral("MJ_CHAR_") + length;
    // For length 40 the type is the domain MJ_CHAR_40 if the database has it; for 33 without such
    // a domain it is CHAR (33) CHARACTER SET WIN1250.
    const bool domain_way = defs.merko_domene.size() > 1 && merko_domena_v_bazi(defs, domain, c);
    // From here on the table may be without its indexes, so each way out below has to create them
    // again.
    if (BrisiIndexe) brisi_vse_indexe(defs, table, c);

    // Firebird before 2.5 takes this path even when BrisiRelacije is false, so its views, triggers
    // and procedures on the column are dropped too.
    if (BrisiRelacije || older_than_25()) {
        for (const Dependent& d : dependents(table, column, c)) {
            // A skipped name is not lost: it turns up again in the second look and stops the
            // widening.
            if (!is_sql_identifier(d.name)) continue;
            if (d.type == 1) execute_sql("DROP VIEW " + d.name, false, c);
            else if (d.type == 2) execute_sql("DROP TRIGGER " + d.name, false, c);
            else if (d.type == 5) execute_sql("DROP PROCEDURE " + d.name, false, c);
        }
        // The catalogue is asked again instead of counting failed drops. Dependents that did drop
        // stay dropped, even when another one stops the widening here.
        const std::vector<Dependent> left = dependents(table, column, c);
        if (!left.empty()) {
            // Three lines, ended as the message box ends its lines (CR LF).
            show_error("Polje " + kQuote + column + kQuote + "\r\n" + " iz tabele " + kQuote + table + kQuote + "\r\n" +
                       " ima relacijo v " + left.front().name + "!");
            if (BrisiIndexe) kreiraj_vse_indexe(defs, table, c);
            return false;
        }
    }
    QString error;
    execute_sql_ex("ALTER TABLE " + table + " ALTER COLUMN " + column +
                       (domain_way ? " TYPE " + domain : " TYPE CHAR (" + length + ") CHARACTER SET WIN1250"),
                   true, c, true, 0, &error);
    // Runs whether or not the ALTER succeeded; the result below depends only on the ALTER's error
    // text.
    if (BrisiIndexe) kreiraj_vse_indexe(defs, table, c);
    if (DatabaseReConnect) reconnect_for_metadata(c);
    return error.isEmpty();
}

void servis_nastavi_read_only_user(const TDatoteke& defs, const QString& ime_tabele) {
    // A bad name shows a message and ends only this grant, so the loop below goes on with the next
    // table.
    auto grant = [&defs](const QString& table) {
        if (!is_sql_table_name(table)) {
            show_error("Neveljavno ime tabele: " + table);
            return;
        }
        execute_sql("GRANT SELECT ON TABLE " + table + " TO PUBLIC ", true, defs.ime_baze);
    };
    if (!ime_tabele.trimmed().isEmpty()) {
        grant(ime_tabele.trimmed().toUpper());
        return;
    }
    TSplash splash;
    splash.Init(QStringLiteral("Nastavitev uporabnika PUBLIC"));
    for (const trec_datoteka& t : defs.tabele) {
        splash.SetText("Servisiram tabelo " + t.ime);
        grant(t.ime);
    }
    splash.Done();
}

}  // namespace zeter
