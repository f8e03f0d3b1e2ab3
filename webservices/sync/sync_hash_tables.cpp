/*
 * Prepares the company database for change detection by giving the chosen tables a hash column, a
 * hash date column and a trigger that fills both on every insert or update.
 * prepare_sync_hash_tables() drives the work in a fixed order: it picks the tables, then makes the
 * domains, the columns and last the triggers, since each step refers to what the one before
 * created. Statements go through run(), which turns a reported error into CloudError and so stops
 * the remaining steps. Nothing here fills rows that already exist; they get a hash when they are
 * next written.
 */
#include "webservices/sync/sync_hash_tables.h"

#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "schema/catalogue.h"
#include "schema/domains.h"
#include "webservices/cloud/cloud_records.h"

namespace zeter::cloud {

namespace {

// `fields` are the columns that enter the hash, in this order. Reordering or extending a list
// changes the hash of rows written afterwards even if their data is the same.
struct HashTable {
    const char* table;
    const char* trigger;
    QStringList fields;
    bool optional;  // handled only when the table exists
};

// Falls back to an empty definition set while none is loaded, so the lookups get a valid
// reference.
const TDatoteke& defs() {
    static const TDatoteke fallback;
    const TDatoteke* d = table_definitions();
    return d ? *d : fallback;
}

// keep_semicolon is for the trigger text, whose body contains statements that each end in a
// semicolon.
void run(const QString& statement, const QString& connection, bool keep_semicolon = false) {
    QString error;
    execute_sql_ex(statement, true, connection, !keep_semicolon, 0, &error);
    if (!error.isEmpty()) throw CloudError(error);
}

bool has_field(const QString& table, const QString& field, const QString& connection) {
    return polje_obstaja(defs(), table, field, connection);
}

// Each column on its own, so that a column once half added (SYNC_HASH without its date)
// is completed on the next call.
void add_columns(const QString& table, const QString& connection) {
    if (!has_field(table, QStringLiteral("SYNC_HASH"), connection))
        run("ALTER TABLE " + table + " ADD SYNC_HASH " + merko_domain_name(u'C', 32), connection);
    if (!has_field(table, QStringLiteral("SYNC_HASH_DATE"), connection))
        run("ALTER TABLE " + table + " ADD SYNC_HASH_DATE " + merko_domain_name(u'D', 0), connection);
}

// The domains of the two columns, made as the schema run makes its domains when a
// company database lacks them (MJ_CHAR_32 is not among the standard ones).
void make_column_domains(const QString& connection) {
    // These pairs have to match the types used in add_columns(), whose ALTER TABLE statements name
    // the same domains.
    for (const auto& [tip, length] : {std::pair{u'C', 32}, std::pair{u'D', 0}}) {
        const QString name = merko_domain_name(QChar(tip), length);
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.connection_name = connection;
        o.show_errors = false;
        if (!odpri_q("SELECT RDB$FIELD_NAME FROM RDB$FIELDS WHERE RDB$FIELD_NAME = " + sql_quote(name), q, o))
            throw CloudError(QStringLiteral("Ne morem prebrati domen baze podjetja."));
        if (q->is_empty()) run(create_domain_sql(QChar(tip), length, true), connection);
    }
}

}  // namespace

// For SIFRA and NAZIV this gives HASH(COALESCE(new.SIFRA, '') || COALESCE(new.NAZIV, '')). Without
// COALESCE a single null field would make the whole concatenation null. An empty list gives the
// literal ''.
QString sync_hash_expression(const QStringList& fields) {
    if (fields.isEmpty()) return QStringLiteral("''");
    QStringList parts;
    for (const QString& f : fields) parts << "COALESCE(new." + f + ", '')";
    return "HASH(" + parts.join(QStringLiteral(" || ")) + u')';
}

// The trigger has to run BEFORE the write, as only then are values assigned to new.* stored with
// the row. It does not compare old and new values, so an update that changes none of the hashed
// fields still renews SYNC_HASH_DATE.
QString sync_hash_trigger_sql(const QString& trigger, const QString& table, const QStringList& fields) {
    return "CREATE OR ALTER TRIGGER " + trigger + " FOR " + table +
           " ACTIVE BEFORE INSERT OR UPDATE POSITION 0 AS\nBEGIN\n  new.SYNC_HASH = CAST(" +
           sync_hash_expression(fields) + " AS VARCHAR(32));\n  new.SYNC_HASH_DATE = CAST('NOW' AS TIMESTAMP);\nEND";
}

bool trigger_exists(const QString& name, const QString& connection) {
    // Firebird stores unquoted names in upper case, so the name is brought to that form before the
    // lookup.
    const QString n = name.trimmed().toUpper();
    if (n.isEmpty()) return false;
    return TrigerObstaja(defs(), n, connection);
}

// Each flag selects one code list; vrsta_knjige and delitev cover two tables each. It can be run
// again: existing domains and columns are kept, and the triggers are rebuilt from the current
// field lists.
void prepare_sync_hash_tables(bool konto, bool partner, bool sm, bool sm2, bool sm3, bool vrsta_knjige,
                              bool delitev, bool tip_pf, bool simbol, const QString& connection) {
    const std::vector<std::pair<bool, HashTable>> tables = {
        {konto,
         {"KONTO", "TRG_KONTO_EV_SYNC_B",
          {"SIFRA", "NAZIV", "SALDAKONTO", "DEVIZNI", "DAVCNI_KONTO", "S_MESTO", "S_MESTO1", "S_MESTO2", "S_MESTO3",
           "VRSTA_KNJIGE", "STRAN_SALDAKONTI", "STRAN_DOVOLJENO_KNJIZENJE"},
          false}},
        {partner,
         {"PARTNER", "TRG_PARTNER_EV_SYNC_B",
          {"SIFRA", "NAZIV", "NAZIV2", "NASLOV", "POSTA", "MATICNA", "DAVCNA", "IDENT", "DAVCNI_ZAVEZANEC", "DRZAVA",
           "ZIRO_RACUN", "SEKTOR"},
          false}},
        {sm, {"SM", "TRG_SM_EV_SYNC_B", {"SIFRA", "NAZIV", "SM2", "SM3", "NEAKTIVEN"}, false}},
        {sm2, {"SM2", "TRG_SM2_EV_SYNC_B", {"SIFRA", "NAZIV", "SM1", "NEAKTIVEN"}, false}},
        {sm3, {"SM3", "TRG_SM3_EV_SYNC_B", {"SIFRA", "NAZIV", "NEAKTIVEN"}, false}},
        {vrsta_knjige, {"VRSTA_KNJIGE_P", "TRG_VRSTA_KNJIGE_P_EV_SYNC_B", {"SIFRA", "NAZIV"}, true}},
        {vrsta_knjige, {"SKUPINA_VRSTA_KNJIGE_P", "TRG_SK_VRSTA_KNJIGE_P_EV_SYNC_B", {"SIFRA", "NAZIV"}, true}},
        {delitev, {"DELITEV", "TRG_DELITEV_EV_SYNC_B", {"SIFRA", "OPIS"}, true}},
        {delitev, {"DELITEV_POS", "TRG_DELITEV_POS_EV_SYNC_B", {"SIFRA", "SM", "SM2", "SM3", "PROCENT"}, true}},
        {tip_pf, {"TIP_PF", "TRG_TIP_PF_EV_SYNC_B", {"SIFRA", "NAZIV", "KONTO_DEBET", "KONTO_KREDIT"}, true}},
        {simbol,
         {"SIMBOL", "TRG_SIMBOL_EV_SYNC_B",
          {"SIFRA", "NAZIV", "PONAVLJAM_VEZO", "KONTROLA_PODVOJENIH_DOK", "KONTROLA_PODVOJENIH_VEZ",
           "KONTROLA_PODVOJENIH_D_K_P_Z", "PREVERJAM_SALDO_OSTALI_KONTI", "PR_IR", "E_RACUN", "VNOS_RACUN",
           "RACUN_V_VEZA"},
          true}},
    };

    // Points into `tables`, which is const and outlives every use below. The loop has to bind by
    // reference, or &t would point to a copy that is gone after each pass.
    std::vector<const HashTable*> present;
    for (const auto& [flag, t] : tables) {
        if (!flag) continue;
        const QString table = QString::fromLatin1(t.table);
        // A missing optional table is skipped quietly. The others are not checked, so if one is
        // missing, its ALTER TABLE fails and raises.
        if (t.optional && !table_exists(table, connection)) continue;
        present.push_back(&t);
    }
    if (!present.empty()) make_column_domains(connection);
    // All columns are in place before the first trigger is made, because the trigger text assigns
    // to new.SYNC_HASH and new.SYNC_HASH_DATE.
    for (const HashTable* t : present) add_columns(QString::fromLatin1(t->table), connection);
    for (const HashTable* t : present) {
        const QString table = QString::fromLatin1(t->table);
        const QString trigger = QString::fromLatin1(t->trigger);
        QStringList fields = t->fields;
        // Only SIMBOL has its list cut to the columns this database has; a trigger that names an
        // absent column would be refused.
        if (table == u"SIMBOL")
            fields.removeIf([&](const QString& f) { return !has_field(table, f, connection); });
        if (trigger_exists(trigger, connection)) run("DROP TRIGGER " + trigger, connection);
        run(sync_hash_trigger_sql(trigger, table, fields), connection, true);
    }
}

}  // namespace zeter::cloud
