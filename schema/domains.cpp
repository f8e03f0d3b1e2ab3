/*
 * Builds the SQL for the MJ_ domains and brings the list in defs.merko_domene into step with what
 * a Firebird database holds. preveri_merko_domene reads the catalogue, marks the entries found
 * there, creates the others and can add defaults; nastavi_rdb_domain_polja runs it first and then
 * retypes columns that sit on system-generated domains. The obstaja flag of a list entry is the
 * shared state: a set flag makes the check skip that entry, so the flags must be cleared before
 * another database is examined. Database work is done for driver I; with another driver nothing is
 * queried or changed.
 */
#include "schema/domains.h"

#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/activity_log.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/clock.h"
#include "core/text/sql_literals.h"
#include "core/ui/splash.h"
#include "core/ui/user_interaction.h"
#include "schema/catalogue.h"
#include "schema/index_statements.h"
#include "schema/parameter_store.h"

#include <QStringList>

#include <map>
#include <vector>

namespace zeter {

namespace {

const QString kLockName = QStringLiteral("PREVERJAM_MERKO_DOMENE");

// These letters get a character set and a collation. M is a text blob, so it belongs here although
// it takes no length.
bool text_type(QChar tip) { return tip == u'C' || tip == u'M' || tip == u'V'; }

// Success is judged by the error text alone: if it is still empty after the call, the statement
// counts as done.
bool run(const QString& sql, const QString& connection) {
    QString error;
    execute_sql_ex(sql, true, connection, true, 0, &error);
    return error.isEmpty();
}

// The lock is an ordinary boolean parameter, so it holds back only runs that look at it first.
bool lock_is_set(TParameterStore* store, const QString& connection) {
    return get_program_parameter(store, kLockName, connection, QStringLiteral("SKUPNI"), false, u'L').toBool();
}

// The name, the SKUPNI argument and the type letter L match those in lock_is_set; changed on one
// side alone, the flag written would not be the flag read.
void set_lock(TParameterStore* store, const QString& connection, bool on) {
    set_program_parameter(store, kLockName, on, connection, true, 0, QStringLiteral("SKUPNI"), u'L');
}

}  // namespace

// dolzina matters for C and V alone: C with 80 gives CHAR(80), V with 30 gives VARCHAR(30). An
// unknown letter gives an empty type, which would leave create_domain_sql with an incomplete
// statement.
QString merko_domain_sql_type(QChar tip, int dolzina) {
    switch (tip.unicode()) {
    case 'A':
    case 'B':
    case 'I': return QStringLiteral("INTEGER");
    case 'C': return "CHAR(" + QString::number(dolzina) + ")";
    case 'D':
    case 'T': return QStringLiteral("TIMESTAMP");
    case 'L': return QStringLiteral("BLOB SUB_TYPE 0 SEGMENT SIZE 240");
    case 'M': return QStringLiteral("BLOB SUB_TYPE 1 SEGMENT SIZE 240");
    case 'N': return QStringLiteral("NUMERIC(18)");
    case 'R': return QStringLiteral("DOUBLE PRECISION");
    case 'V': return "VARCHAR(" + QString::number(dolzina) + ")";
    default: return {};
    }
}

QString merko_domain_default(QChar tip) {
    switch (tip.unicode()) {
    case 'B':
    case 'I':
    case 'N': return QStringLiteral(" DEFAULT 0");
    case 'C':
    case 'V': return QStringLiteral(" DEFAULT ''");
    case 'R': return QStringLiteral(" DEFAULT 0.0");
    default: return {};
    }
}

// Firebird fixes the order of the clauses: character set right after the type, then the default,
// then the collation. C with length 10 and a default ends in "CHAR(10) CHARACTER SET WIN1250
// DEFAULT '' COLLATE PXW_SLOV", which is why text_type is tested twice.
QString create_domain_sql(QChar tip, int dolzina, bool with_default) {
    QString sql = "CREATE DOMAIN " + merko_domain_name(tip, dolzina) + " AS " + merko_domain_sql_type(tip, dolzina);
    if (text_type(tip)) sql += QStringLiteral(" CHARACTER SET WIN1250");
    if (with_default) sql += merko_domain_default(tip);
    if (text_type(tip)) sql += QStringLiteral(" COLLATE PXW_SLOV");
    return sql;
}

// Forgets what an earlier check found, so the next preveri_merko_domene looks at every entry
// again.
void brisi_obstoj_merko_domene(TDatoteke& defs) {
    for (rec_merko_domene& d : defs.merko_domene) d.obstaja = false;
}

// A failed query gives false just like a missing domain, and no error is shown. The name is
// upper-cased because Firebird stores unquoted identifiers that way.
bool merko_domena_v_bazi(const TDatoteke& defs, const QString& naziv, const QString& baza) {
    if (defs.driver != u'I') return false;
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = schema_connection(defs, baza);
    o.show_errors = false;
    return odpri_q("select RDB$FIELD_NAME from RDB$FIELDS where RDB$FIELD_NAME=" + sql_quote(naziv.toUpper()), q, o) &&
           !q->is_empty();
}

// The result is an open dataset even when the driver differs or the query fails, so callers may
// count and locate without a null check. The read flag is what separates "no domains" from "could
// not look".
std::unique_ptr<memdata::MemDataset> beri_seznam_merko_domen(const TDatoteke& defs, const QString& baza, bool* read) {
    if (read) *read = false;
    auto mt = std::make_unique<memdata::MemDataset>();
    mt->add_field(QStringLiteral("NAZIV"), db::FieldType::VarChar, 63);
    mt->add_field(QStringLiteral("DEF_VAL"), db::FieldType::Blob);
    mt->add_field(QStringLiteral("DOLZINA"), db::FieldType::Integer);
    mt->add_index(QStringLiteral("INDEX0"), QStringLiteral("NAZIV"));
    mt->open();
    // locate on NAZIV in preveri_merko_domene works on this index.
    mt->set_active_index(QStringLiteral("INDEX0"));
    if (defs.driver != u'I') return mt;
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = schema_connection(defs, baza);
    o.show_errors = false;
    if (!odpri_q("select RDB$FIELD_NAME as NAZIV, RDB$DEFAULT_VALUE as DEF_VAL, RDB$FIELD_LENGTH AS DOLZINA from "
                 "RDB$FIELDS where RDB$FIELD_NAME like " + sql_quote(QStringLiteral("MJ_%")),
                 q, o))
        return mt;
    if (read) *read = true;
    std::vector<db::Row> rows;
    // Catalogue names come padded with blanks, so they are trimmed to match naziv exactly. DEF_VAL
    // holds the compiled default, of which the callers use just whether it is null. DOLZINA is a
    // length in bytes, equal to the characters for WIN1250, where each takes one byte.
    for (q->first(); !q->eof(); q->next())
        rows.push_back({q->field(0).as_string().trimmed(), q->field(1).is_null() ? QVariant() : QVariant(q->field(1).as_bytes()),
                        q->field(2).as_integer()});
    mt->append_rows(std::move(rows));
    return mt;
}

// Works in one of three ways. A list with rows is searched in memory; a list that was read but is
// empty means that everything is created without asking; with no baza, or an unreadable list, each
// domain is looked up by its own query. Other drivers have nothing to check and get true.
bool preveri_merko_domene(TDatoteke& defs, const QString& baza, bool NastaviDefault, TParameterStore* ParamPtr) {
    if (defs.driver != u'I') return true;
    const QString c = schema_connection(defs, baza);
    std::unique_ptr<memdata::MemDataset> list;
    // The list was read and the database has no MJ_ domain (a new one): none is asked for.
    bool none_there = false;
    if (!baza.isEmpty()) {
        brisi_obstoj_merko_domene(defs);
        bool read = false;
        list = beri_seznam_merko_domen(defs, c, &read);
        none_there = read && list->record_count() < 1;
        if (list->record_count() < 1) list.reset();
    }
    // Fixed before the list may be read a second time below, so the way of working stays the same
    // for the whole run.
    const bool listed = list != nullptr;
    // If the program's parameters are not a TParameterStore the cast gives null, and the run goes
    // on without the lock.
    TParameterStore* store = ParamPtr ? ParamPtr : dynamic_cast<TParameterStore*>(program_parameters());
    const bool locks = listed && NastaviDefault && store && store->is_open();
    db::Connection* connection = db::find_connection(c);

    if (locks) {
        // Waits at most 60 rounds of 1000 ms, about a minute, and then goes on even if the flag is
        // still set. A flag that nobody clears therefore delays a run but does not stop it.
        for (int i = 1; i <= 60 && lock_is_set(store, c); ++i) {
            if (defs.Pspl) defs.Pspl->SetText("Preverjanje Merko domen (" + QString::number(i) + ")...", true);
            user_interaction().process_events();
            clock().wait_ms(1000);
        }
        // Another run may have created domains during the wait, so the first list can be out of
        // date and is read again before anything is decided from it.
        brisi_obstoj_merko_domene(defs);
        list = beri_seznam_merko_domen(defs, c);
        set_lock(store, c, true);
        start_transaction(connection);
    }

    bool ok = true;
    for (std::size_t i = 0; i < defs.merko_domene.size(); ++i) {
        rec_merko_domene& d = defs.merko_domene[i];
        // Without baza the flags were not cleared above, so entries confirmed by an earlier call
        // cost no further query.
        if (d.obstaja) continue;
        bool lacks_default = false;
        if (listed) {
            d.obstaja = list->locate(QStringLiteral("NAZIV"), {d.naziv});
            // Known only in a listed run. In the query-by-name case lacks_default stays false, so
            // existing domains get no default there.
            lacks_default = d.obstaja && list->field(QStringLiteral("DEF_VAL")).is_null();
        } else if (!none_there) {
            d.obstaja = merko_domena_v_bazi(defs, d.naziv, c);
        }
        if (d.obstaja) {
            if (NastaviDefault && lacks_default && !merko_domain_default(d.tip).isEmpty()) {
                if (defs.Pspl) defs.Pspl->SetText("Nadgradnja domene: " + d.naziv + "...");
                // run stands before ok so that it is executed even after an earlier failure;
                // swapped, the first error would silently skip the remaining domains.
                ok = run("ALTER DOMAIN " + d.naziv + " SET" + merko_domain_default(d.tip), c) && ok;
            }
            continue;
        }
        if (defs.Pspl) defs.Pspl->SetText("Kreiranje domene: " + d.naziv + "...");
        // A domain that could not be made stays unknown, so nothing is typed through it.
        const bool made = run(create_domain_sql(d.tip, d.dolzina, NastaviDefault), c);
        defs.merko_domene[i].obstaja = made;
        ok = made && ok;
    }

    // Text domains found in the database but absent from the definitions are added as existing,
    // with the length taken from the catalogue. nastavi_rdb_domain_polja can then choose them for
    // columns of that length. Other unknown domains are ignored.
    if (listed && NastaviDefault && list) {
        for (list->first(); !list->eof(); list->next()) {
            const QString name = list->field(QStringLiteral("NAZIV")).as_string();
            bool known = false;
            for (const rec_merko_domene& d : defs.merko_domene) known = known || d.naziv == name;
            if (known) continue;
            const int length = static_cast<int>(list->field(QStringLiteral("DOLZINA")).as_integer());
            if (name.contains(QLatin1String("MJ_CHAR_")))
                defs.merko_domene.push_back({name, u'C', length, true});
            else if (name.contains(QLatin1String("MJ_VARCHAR")))
                defs.merko_domene.push_back({name, u'V', length, true});
        }
    }
    if (locks) {
        // The commit comes before the flag is cleared, so that a run waiting for the flag finds
        // the new domains when it reads its list.
        commit_transaction(connection);
        set_lock(store, c, false);
    }
    return ok;
}

namespace {

// The facts of a column's or a domain's type that a move must keep.
struct TypeFacts {
    qint64 type = 0;
    qint64 scale = 0;
    qint64 sub_type = 0;
    qint64 length = 0;   // characters for text, bytes otherwise
    qint64 charset = -1; // -1: not text
};

bool text_field_type(qint64 type) { return type == 14 || type == 37; }

// Expects six adjacent columns from first on: type, scale, sub-type, byte length, character
// length, character set. For text the character length wins: a CHAR(10) in a four-byte set has 40
// bytes but is compared as 10. A null character set counts as 0.
TypeFacts facts_of(db::Query& q, int first) {
    TypeFacts f;
    f.type = q.field(first).as_integer();
    f.scale = q.field(first + 1).as_integer();
    f.sub_type = q.field(first + 2).as_integer();
    f.length = q.field(first + 3).as_integer();
    if (text_field_type(f.type)) {
        if (!q.field(first + 4).is_null()) f.length = q.field(first + 4).as_integer();
        f.charset = q.field(first + 5).is_null() ? 0 : q.field(first + 5).as_integer();
    }
    return f;
}

// Why the column cannot take the domain's type without changing a value; empty when it can.
QString move_refusal(const TypeFacts& column, const TypeFacts& domain) {
    if (column.type != domain.type) return QStringLiteral("drug tip");
    if (column.scale != domain.scale) return QStringLiteral("decimalna mesta");
    if (!text_field_type(column.type) && column.sub_type != domain.sub_type) return QStringLiteral("drug podtip");
    if (column.length != domain.length) return QStringLiteral("dolžina");
    if (text_field_type(column.type)) {
        // NONE (0) and WIN1250 (51) hold text the domain's code page reads back unchanged.
        const bool holds = column.charset == domain.charset || column.charset == 0 || column.charset == 51;
        // With a domain in 51, a column in 0 or 51 passes and a column in 4 is refused. With a
        // domain in 4, only a column also in 4 passes, since 0 and 51 fail the second half of the
        // test.
        if (!holds || (domain.charset != 51 && domain.charset != column.charset)) return QStringLiteral("nabor znakov");
    }
    return {};
}

}  // namespace

// Works in two passes: the catalogue is read and the possible moves are collected, then the tables
// are altered. Columns that have a type letter but cannot be moved go into the result with the
// reason, and one failed ALTER does not stop the others.
QStringList nastavi_rdb_domain_polja(TDatoteke& defs, const QString& baza) {
    QStringList kept;
    if (baza.isEmpty() || defs.driver != u'I') return kept;
    brisi_obstoj_merko_domene(defs);
    // Must come first: it creates the target domains and adds the text domains found in the
    // database to the list searched below.
    preveri_merko_domene(defs, baza, true);
    if (defs.merko_domene.size() <= 1) return kept;

    std::unique_ptr<TSplash> own;
    const QString title = QStringLiteral("Nadgradnja podatkovne baze...");
    if (defs.Pspl) {
        defs.Pspl->SetText(title);
    } else {
        // A splash is made here only if the caller has none; only this own one is closed at the
        // end.
        own = std::make_unique<TSplash>();
        own->Init(title);
    }
    TSplash* splash = defs.Pspl ? defs.Pspl : own.get();
    // Firebird 3 no longer accepts direct writes to its system tables, so this correction of
    // MJ_BLOB_240 is left out there.
    if (!current_company().IBInfo.ver_fb_3x)
        execute_sql("update RDB$FIELDS set RDB$FIELD_SUB_TYPE=1, RDB$COLLATION_ID=4, RDB$CHARACTER_SET_ID=51 where "
                    "RDB$FIELD_NAME='MJ_BLOB_240'",
                    false, baza);

    // The order of these columns is the one facts_of reads; the query for the columns below
    // repeats it with the prefix D.
    const QString facts = QStringLiteral("RDB$FIELD_TYPE, RDB$FIELD_SCALE, RDB$FIELD_SUB_TYPE, RDB$FIELD_LENGTH, "
                                         "RDB$CHARACTER_LENGTH, RDB$CHARACTER_SET_ID");
    std::map<QString, TypeFacts> domains;
    {
        std::unique_ptr<db::Query> d;
        if (odpri_q("SELECT RDB$FIELD_NAME, " + facts + " FROM RDB$FIELDS WHERE RDB$FIELD_NAME STARTING WITH " +
                        sql_quote(QStringLiteral("MJ_")),
                    d, baza))
            for (d->first(); !d->eof(); d->next()) domains[d->field(0).as_string().trimmed()] = facts_of(*d, 1);
    }

    struct Move {
        QString table, column, domain;
    };
    std::vector<Move> moves;
    std::unique_ptr<db::Query> q;
    if (odpri_q("SELECT F.RDB$RELATION_NAME, F.RDB$FIELD_NAME, F.RDB$FIELD_SOURCE, D.RDB$FIELD_TYPE, "
                "D.RDB$FIELD_SCALE, D.RDB$FIELD_SUB_TYPE, D.RDB$FIELD_LENGTH, D.RDB$CHARACTER_LENGTH, "
                "D.RDB$CHARACTER_SET_ID FROM RDB$RELATION_FIELDS F LEFT JOIN RDB$FIELDS D ON "
                "D.RDB$FIELD_NAME=F.RDB$FIELD_SOURCE WHERE UPPER(F.RDB$FIELD_SOURCE) LIKE " +
                    sql_quote(QStringLiteral("RDB$%")) + " ORDER BY F.RDB$RELATION_NAME, F.RDB$FIELD_NAME",
                q, baza)) {
        for (q->first(); !q->eof(); q->next()) {
            const QString table = q->field(0).as_string().trimmed();
            const QString column = q->field(1).as_string().trimmed();
            // Names with a dollar sign belong to system objects and are left alone.
            if (table.contains(u'$') || column.contains(u'$')) continue;
            // Both names are put unquoted into ALTER TABLE below, so anything but a plain
            // identifier is passed over.
            if (!is_sql_identifier(table) || !is_sql_identifier(column)) continue;
            const TypeFacts f = facts_of(*q, 3);
            QChar tip;
            // Translates the catalogue's type codes into the list's letters. An integer column
            // named AUTO_ID gets A, the integer domain without a default. Types not listed here
            // are skipped and do not appear in the result.
            switch (f.type) {
            case 8: tip = column == QLatin1String("AUTO_ID") ? u'A' : u'I'; break;
            case 14: tip = u'C'; break;
            case 27: tip = u'R'; break;
            case 35: tip = u'D'; break;
            case 37: tip = u'V'; break;
            default: break;
            }
            if (tip.isNull()) continue;
            QString domain;
            if (tip == u'C' || tip == u'V') {
                // Text domains are found by letter and length: a VARCHAR(30) column needs an entry
                // with V and 30. Other types have a single domain, named with length 0.
                for (const rec_merko_domene& d : defs.merko_domene)
                    if (d.tip == tip && d.dolzina == f.length) domain = d.naziv;
            } else {
                domain = merko_domain_name(tip, 0);
            }
            const QString name = table + u'.' + column;
            if (domain.isEmpty()) {
                kept << name + QStringLiteral(": ni domene");
                continue;
            }
            // The name alone is not enough: the domain may be missing from the database, or exist
            // there with a different definition, so its real facts are compared.
            const auto found = domains.find(domain);
            const QString refusal =
                found == domains.end() ? QStringLiteral("ni domene ") + domain : move_refusal(f, found->second);
            if (!refusal.isEmpty()) {
                kept << name + QStringLiteral(": ") + refusal;
                continue;
            }
            moves.push_back({table, column, domain});
        }
    }
    // The catalogue query is released before the ALTER statements change the very tables it
    // describes.
    q.reset();
    for (const Move& m : moves) {
        splash->SetText("Nadgrajujem tabelo: " + m.table);
        if (!run("ALTER TABLE " + m.table + " ALTER COLUMN " + m.column + " TYPE " + m.domain, baza))
            kept << m.table + u'.' + m.column + QStringLiteral(": napaka pri spremembi");
    }
    // Renews the connection after the tables have changed, before it is used again for the log
    // entry.
    reconnect_for_metadata(baza);
    if (own) own->Done();
    if (tabela_obstaja(defs, QStringLiteral("LOGDAT"), baza))
        log_activity(QStringLiteral("003"), QStringLiteral("001"), QStringLiteral("RDB$FIELDS"),
                     QStringLiteral("Datoteke-Polja-Domene-RDB"), QString(), baza);
    return kept;
}

}  // namespace zeter
