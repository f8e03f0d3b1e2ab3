/*
 * Turns table definitions into CREATE TABLE and ALTER TABLE statements and runs them on a Firebird
 * (driver I) or Oracle (driver O) connection. kreiraj_vse selects the tables, refuses an
 * unreachable or read-only database, and passes each table to one Run object, which adds what is
 * missing and keeps its in-memory catalogue in step with its own changes. The statement texts come
 * from table_statement and column_type_sql, which change nothing themselves. Work that is cheaper
 * in bulk is collected along the way and done after the last table: first the generator values,
 * then the zero values for new columns. That order matters, because the filling runs only after
 * the held snapshot has ended and, on Firebird, the connection has been renewed.
 */
#include "schema/create_tables.h"

#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/sql/activity_log.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "core/ui/message_marks.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "schema/catalogue.h"
#include "schema/domains.h"
#include "schema/index_statements.h"
#include "schema/oracle_statements.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace zeter {

namespace {

// Gives the type with a leading blank, so it can be appended straight to a column name. A driver
// other than O gets the Firebird form: letter V with dolzina 30 becomes " VARCHAR(30) CHARACTER
// SET WIN1250", on Oracle " VARCHAR2(30)". An empty result marks an unknown letter, which
// column_type_sql turns into a definition error.
QString plain_type(QChar driver, const trec_polje& f) {
    const bool oracle = driver == u'O';
    const QString len = QString::number(f.dolzina);
    switch (f.tip.unicode()) {
    case 'A':
    case 'B':
    case 'I': return oracle ? QStringLiteral(" NUMBER(10)") : QStringLiteral(" INTEGER");
    case 'C': return oracle ? " CHAR(" + len + ")" : " CHAR(" + len + ") CHARACTER SET WIN1250";
    case 'D': return oracle ? QStringLiteral(" DATE") : QStringLiteral(" TIMESTAMP");
    case 'L': return oracle ? QStringLiteral(" VARCHAR2(4000)") : QStringLiteral(" BLOB SUB_TYPE 0 SEGMENT SIZE 240");
    // The length counts only on Oracle here; the Firebird blob has no declared length.
    case 'M':
        return oracle ? " VARCHAR2(" + len + ")" : QStringLiteral(" BLOB SUB_TYPE 1 SEGMENT SIZE 240 CHARACTER SET WIN1250");
    case 'N': return oracle ? QStringLiteral(" NUMBER(18)") : QStringLiteral(" NUMERIC(18)");
    case 'R': return QStringLiteral(" DOUBLE PRECISION");
    case 'T': return QStringLiteral(" TIMESTAMP");
    case 'V': return oracle ? " VARCHAR2(" + len + ")" : " VARCHAR(" + len + ") CHARACTER SET WIN1250";
    default: return {};
    }
}

// The result is an SQL literal, ready to stand in the UPDATE that fills new columns. Dates,
// timestamps and both blob letters give an empty string, which Run::table takes as "do not fill":
// such columns stay null in old rows.
QString zero_value(QChar tip) {
    switch (tip.unicode()) {
    case 'A':
    case 'B':
    case 'I':
    case 'N': return QStringLiteral("0");
    case 'C':
    case 'V': return sql_quote(QString());
    case 'R': return QStringLiteral("0.0");
    default: return {};
    }
}

// Step texts go to the list's progress window, else to the run's own.
class Progress {
public:
    // A window of its own is opened only when the list has none. An existing window gets the new
    // title only in a run over every table, so a single-table upgrade leaves the caller's text
    // until the first step.
    Progress(TDatoteke& defs, bool all) : defs_(defs) {
        const QString title = all ? QStringLiteral("Kreiranje podatkovne baze...") : QStringLiteral("Nadgradnja podatkovne baze...");
        if (!defs.Pspl) {
            own_ = std::make_unique<TSplash>();
            own_->Init(title);
        } else if (all) {
            defs.Pspl->SetText(title);
        }
    }
    // Only the window made here is closed; the list's window belongs to the caller and stays.
    ~Progress() {
        if (own_) own_->Done();
    }
    void text(const QString& t) {
        if (defs_.Pspl)
            defs_.Pspl->SetText(t);
        else if (own_)
            own_->SetText(t);
    }

private:
    TDatoteke& defs_;
    std::unique_ptr<TSplash> own_;
};

// One table's postponed UPDATE. columns and values run in parallel: the value at position i
// belongs to the column at position i.
struct ZeroFill {
    QString table;
    QStringList columns;
    QStringList values;
};

// The state of a single kreiraj_vse call. Objects made successfully are added to the catalogue
// copy, so later checks in the same run see them. Without a catalogue each existence check goes to
// the server instead. result_ refers to the caller's object, so statements are recorded there
// directly.
class Run {
public:
    // catalogue: the database's objects read once (Firebird); none asks the server per object.
    Run(TDatoteke& defs, const QString& connection, KreirajVseResult& result, std::optional<CatalogueSnapshot> catalogue)
        : defs_(defs), c_(connection), result_(result), catalogue_(std::move(catalogue)) {}

    // A schema statement, reported with its text when it fails.
    bool ddl(const QString& sql) {
        // Recorded before it runs, so the list also holds a statement that then fails.
        result_.statements << sql;
        QString error;
        execute_sql_ex(sql, true, c_, true, 0, &error);
        return error.isEmpty();
    }
    // For statements whose failure must not fail the table: the outcome is ignored and the text is
    // not added to the statement list.
    void quiet(const QString& sql) { execute_sql(sql, false, c_); }
    // Rights are given on the list's own database.
    void quiet_on_list(const QString& sql) {
        // The connection here may differ from c_, because it is worked out without the baza given
        // to the run.
        result_.statements << sql;
        execute_sql(sql, false, schema_connection(defs_, {}));
    }

    // Returns false when the table could not be brought fully up to date. Columns that need zero
    // values are appended to fills and are not updated here.
    bool table(const trec_datoteka& t, bool brisem_indexe, bool with_domains, bool zero_fill,
               std::vector<ZeroFill>& fills, Progress& progress);
    // Sets each generator the run left for checking that stands apart from its table's
    // largest number.
    void set_generators();
    bool table_exists_now(const QString& table) {
        return catalogue_ ? catalogue_->table(table) : tabela_obstaja(defs_, table, c_);
    }

private:
    // A generator whose value is still to be compared with its table; numbering queues these and
    // set_generators works them off.
    struct GeneratorCheck {
        QString table;
        QString field;
        QString generator;
    };
    void set_generator(const GeneratorCheck& g);

    // ask_server: the table's triggers were dropped since the catalogue was read;
    // created: the table was made empty by this run.
    bool numbering(const trec_datoteka& t, bool ask_server, bool created);
    bool column_exists_now(const QString& table, const QString& column) {
        return catalogue_ ? catalogue_->column(table, column) : polje_obstaja(defs_, table, column, c_);
    }
    // An index is known by its table's name in capitals followed by its position in the
    // definition, counted from 0: the first index of KUPCI is KUPCI0. Reordering the definition's
    // index list therefore changes which name stands for which index.
    bool index_exists_now(const QString& table, int number) {
        return catalogue_ ? catalogue_->index(table, table.trimmed().toUpper() + QString::number(number))
                          : index_obstaja(defs_, table, number, c_);
    }

    TDatoteke& defs_;
    QString c_;
    KreirajVseResult& result_;
    std::optional<CatalogueSnapshot> catalogue_;
    std::vector<GeneratorCheck> generator_checks_;
};

// Ends a table's transaction that a step left open (a definition error raised in tests).
struct OpenTransaction {
    db::Connection* connection;
    // True until commit or rollback has been called. Both clear it before they act, so a commit
    // that fails is not followed by a second ending from the destructor.
    bool open = true;
    ~OpenTransaction() {
        if (open) rollback_transaction(connection);
    }
    void rollback() {
        open = false;
        rollback_transaction(connection);
    }
    bool commit() {
        open = false;
        return commit_transaction(connection);
    }
};

// One read-only snapshot held open on the attachment while a run goes. Nearly every
// statement leaves old versions of catalogue records behind (the database's next
// relation number, a trigger's dependencies...); with the snapshot open the engine keeps
// them until the run ends instead of collecting them between statements, which would
// write the same catalogue pages to disk again after each one.
class HeldSnapshot {
public:
    // The attachment's serial number is noted before the start, so that end can tell whether the
    // connection has been renewed since then.
    explicit HeldSnapshot(db::Connection* connection)
        : connection_(connection), serial_(connection->attachment_serial()), snapshot_(connection) {
        snapshot_.set_read_only(true);
        snapshot_.set_snapshot(true);
        try {
            snapshot_.start();
        } catch (const db::DbException&) {
            // the run only goes without it
        }
    }
    ~HeldSnapshot() { end(); }
    HeldSnapshot(const HeldSnapshot&) = delete;
    HeldSnapshot& operator=(const HeldSnapshot&) = delete;
    // Called explicitly before the reconnect and again by the destructor. The check for an active
    // transaction covers the second call as well as a start that failed.
    void end() {
        if (!snapshot_.active()) return;
        // An attachment made again meanwhile no longer knows the handle.
        if (connection_->attachment_serial() != serial_) {
            snapshot_.abandon();
            return;
        }
        try {
            snapshot_.commit();
        } catch (const db::DbException&) {
            // it read nothing: nothing is lost
        }
    }

private:
    db::Connection* connection_;
    unsigned long long serial_;
    db::Transaction snapshot_;
};

// index_sql: the table's index statements, in key order, when every name holds.
bool names_valid(const TDatoteke& defs, const trec_datoteka& t, QStringList& index_sql) {
    // Table and column names go into the statements unquoted, so each must be a plain identifier
    // before any SQL is built from it.
    if (!is_sql_identifier(t.ime)) {
        show_error("Neveljavno ime tabele: " + t.ime);
        return false;
    }
    for (const trec_polje& f : t.polje)
        if (!is_sql_identifier(f.ime)) {
            show_error("Neveljavno ime polja " + kQuote + f.ime + kQuote + " v tabeli " + t.ime);
            return false;
        }
    // An index whose statement cannot be built fails the table before anything changes.
    index_sql.clear();
    index_sql.reserve(t.index.size());
    for (int i = 0; i < t.index.size(); ++i) {
        // Position i is passed along because it numbers the index. The list must keep the same
        // order and length as t.index, since Run::table looks statements up by that position.
        index_sql << create_index_sql_str(defs, i, t.ime, t.index.at(i).trimmed());
        if (index_sql.last().isEmpty()) {
            show_error("Neveljavna definicija indeksa " + kQuote + t.index.at(i) + kQuote + " v tabeli " + t.ime);
            return false;
        }
    }
    return true;
}

// Works in two stages. The first, in one transaction, creates the table or adds its missing
// columns and, unless a rebuild is wanted, its missing indexes; a failure undoes all of it. The
// second, after the commit, rebuilds the indexes or makes those of a new table, then sees to the
// numbering. A failure there is reported through the result but leaves the table and its columns
// in place.
bool Run::table(const trec_datoteka& t, bool brisem_indexe, bool with_domains, bool zero_fill,
                std::vector<ZeroFill>& fills, Progress& progress) {
    QStringList index_sql;
    if (!names_valid(defs_, t, index_sql)) return false;
    db::Connection* connection = db::find_connection(c_);
    const bool oracle = defs_.driver == u'O';
    start_transaction(connection);
    OpenTransaction transaction{connection};
    // Read once, before anything is created. The later steps rely on this value meaning "was there
    // before the run", even after the catalogue copy has been told about the table.
    const bool exists = table_exists_now(t.ime);
    // A Firebird server without the system column RDB$RELATION_TYPE does not know global temporary
    // tables; there, and when the question itself fails, the table is made as an ordinary one.
    const bool temporary = !exists && t.temporary && defs_.driver == u'I' &&
                           [&] {
                               try {
                                   return field_exists(QStringLiteral("RDB$RELATION_TYPE"),
                                                       QStringLiteral("RDB$RELATIONS"), c_);
                               } catch (...) {
                                   return false;
                               }
                           }();
    progress.text((exists ? "Nadgrajujem tabelo: " : "Kreiram tabelo: ") + t.ime);
    std::vector<const trec_polje*> taken;
    ZeroFill fill{t.ime, {}, {}};
    // A new table takes every field, an existing one only the fields it lacks. Zero values are
    // noted only for an existing table, because a new one has no rows to fill.
    for (const trec_polje& f : t.polje) {
        if (exists && column_exists_now(t.ime, f.ime)) continue;
        taken.push_back(&f);
        if (exists && zero_fill && !zero_value(f.tip).isEmpty()) {
            fill.columns << f.ime;
            fill.values << zero_value(f.tip);
        }
    }
    // Two outcomes look alike but differ: no value means a field has an unknown type and the table
    // fails, while an empty text means no column is missing and the work goes on with the indexes.
    const std::optional<QString> sql = table_statement(defs_, t, exists, temporary, taken, with_domains);
    if (!sql) {
        transaction.rollback();
        return false;
    }
    if (!sql->isEmpty()) {
        if (!ddl(*sql)) {
            transaction.rollback();
            return false;
        }
        // Rights are needed only once, when the table is new; a failed grant does not fail the
        // table.
        if (oracle && !exists)
            for (const QString& grant : oracle_grant_statements(defs_, t.ime, false)) quiet_on_list(grant);
    }
    bool ok = true;
    // Skipped when a rebuild is wanted, because all indexes are then dropped and made again below.
    // The loop stops at the first failure, since the whole stage is rolled back anyway.
    if (exists && !brisem_indexe) {
        for (int i = 0; ok && i < t.index.size(); ++i)
            if (!index_exists_now(t.ime, i)) ok = ddl(index_sql.at(i));
    }
    if (!ok) {
        transaction.rollback();
        return false;
    }
    // The catalogue copy and the fill list are touched only after this succeeds; otherwise they
    // would name columns that the database does not have.
    if (!transaction.commit()) return false;
    if (catalogue_ && !taken.empty()) {
        catalogue_->add_table(t.ime);
        catalogue_->add_columns(t.ime, taken);
    }
    if (!fill.columns.isEmpty()) fills.push_back(fill);

    // The catalogue copy is not told about these drops. That is why numbering is asked further
    // down to check the server itself for this table.
    if (exists && brisem_indexe) {
        progress.text("Brisanje indexov: " + t.ime);
        tabela_brisi_trigerje(defs_, t.ime, c_);
        tabela_brisi_indexe(defs_, t.ime, c_);
    }
    if ((exists && brisem_indexe) || (!exists && !taken.empty())) {
        if (exists) progress.text("Kreiranje indexov: " + t.ime);
        // ddl stands before "&& ok" so that every index is tried even after one has failed; with
        // the order turned round, the first failure would skip the rest.
        for (const QString& sql : index_sql) ok = ddl(sql) && ok;
        if (exists) ok = kreiraj_dodatne_indexe(defs_, t.ime, c_) && ok;
    }
    // Numbering is called first and ok is joined afterwards, so a failed index does not leave the
    // table without its generator and trigger.
    return numbering(t, exists && brisem_indexe, !exists && !taken.empty()) && ok;
}

// Generator GEN_T and trigger TRIG_T for the table's first A field, the generator set
// to the largest number in use (on Oracle a sequence and its rights).
bool Run::numbering(const trec_datoteka& t, bool ask_server, bool created) {
    if (defs_.driver != u'I' && defs_.driver != u'O') return true;
    const trec_polje* field = nullptr;
    // Only the first field of type A is numbered; a table without one needs nothing and counts as
    // done.
    for (const trec_polje& f : t.polje)
        if (f.tip == u'A') {
            field = &f;
            break;
        }
    if (!field) return true;
    const QString generator = "GEN_" + t.ime;
    const QString trigger = "TRIG_" + t.ime;
    const bool cached = catalogue_ && !ask_server;
    const bool generator_exists = cached ? catalogue_->generator(generator) : GeneratorObstaja(defs_, generator, c_);
    const bool trigger_exists = cached ? catalogue_->trigger(trigger) : TrigerObstaja(defs_, trigger, c_);
    // Stays 0 when the query fails or returns no row.
    auto largest = [&] {
        qint64 max = 0;
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.connection_name = c_;
        o.show_errors = false;
        if (odpri_q("select max(" + field->ime + ") as max_num from " + t.ime, q, o) && !q->is_empty())
            max = q->field(0).as_integer();
        return max;
    };
    if (defs_.driver == u'O') {
        // The failure of a statement here is not counted: on Oracle numbering always reports
        // success. A trigger body in PL/SQL needs its closing semicolon, unlike a plain statement,
        // hence the two ways of sending.
        for (const SchemaStatement& s :
             oracle_numbering_statements(defs_, t.ime, field->ime, generator_exists, trigger_exists, largest())) {
            result_.statements << s.sql;
            if (s.keep_semicolon)
                execute_sql_keep_semicolon(s.sql, false, c_);
            else
                quiet(s.sql);
        }
        return true;
    }
    bool ok = true;
    // Tells whether there is a generator to compare later: one found already there or one just
    // created.
    bool generator_made = generator_exists;
    if (!generator_exists) {
        generator_made = ddl("CREATE GENERATOR " + generator + ";");
        ok = generator_made && ok;
        if (generator_made && catalogue_) catalogue_->add_generator(generator);
    }
    // GEN_ID adds 1 and returns the new value, so the generator must stand at the largest number
    // in use: at 41, the next row gets 42. The trigger assigns the field on every insert and so
    // replaces a number supplied by the statement. A trigger already bearing this name is left as
    // it is.
    if (!trigger_exists) {
        const bool made = ddl("CREATE TRIGGER " + trigger + " FOR " + t.ime + " BEFORE INSERT AS BEGIN" + " NEW." +
                              field->ime + " = GEN_ID(" + generator + ", 1); END");
        ok = made && ok;
        if (made && catalogue_) catalogue_->add_trigger(trigger);
    }
    // The generator is set to the largest number in use; one that stands there already
    // is left alone, which spares a metadata change per table. A new generator of a table
    // this run made stands at 0 beside no rows. The others are compared after the last
    // table, all in a few queries (see set_generators).
    if (created && !generator_exists && generator_made && catalogue_) return ok;
    // Only queued here; the value is right once set_generators has run, which kreiraj_vse does
    // after its last table.
    if (generator_made)
        generator_checks_.push_back({t.ime, field->ime, generator});
    else
        quiet("SET GENERATOR " + generator + " TO " + QString::number(largest()) + ";");
    return ok;
}

void Run::set_generator(const GeneratorCheck& g) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = c_;
    o.show_errors = false;
    qint64 max = 0;
    // GEN_ID with a step of 0 reads the current value without moving it. Asking for both numbers
    // at once lets a generator that already matches be left alone; if this form fails, the largest
    // number is asked for by itself.
    if (odpri_q("select max(" + g.field + ") as max_num, gen_id(" + g.generator + ", 0) as now_num from " + g.table, q,
                o) &&
        !q->is_empty()) {
        max = q->field(0).as_integer();
        if (q->field(1).as_integer() == max) return;
    } else if (odpri_q("select max(" + g.field + ") as max_num from " + g.table, q, o) && !q->is_empty()) {
        max = q->field(0).as_integer();
    }
    quiet("SET GENERATOR " + g.generator + " TO " + QString::number(max) + ";");
}

// One statement (and so one transaction) per group of tables instead of one per table:
// each transaction costs the database page writes. A group whose statement fails is
// asked table by table.
void Run::set_generators() {
    constexpr std::size_t k_group = 64;
    // With 130 queued tables the groups are 0 to 63, 64 to 127 and 128 to 129, so three queries do
    // the work of 130.
    for (std::size_t from = 0; from < generator_checks_.size(); from += k_group) {
        const std::size_t to = std::min(generator_checks_.size(), from + k_group);
        QStringList parts;
        for (std::size_t i = from; i < to; ++i) {
            const GeneratorCheck& g = generator_checks_[i];
            // The constant n is the table's place within its group, because the rows of a union
            // carry no promised order. max without GROUP BY gives one row even for an empty table,
            // so each table in a query that works has its answer.
            parts << "select " + QString::number(i - from) + " as n, max(" + g.field + ") as max_num, gen_id(" +
                         g.generator + ", 0) as now_num from " + g.table;
        }
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.connection_name = c_;
        o.show_errors = false;
        std::vector<bool> answered(to - from, false);
        std::vector<std::pair<std::size_t, qint64>> behind;
        if (odpri_q(parts.join(" union all "), q, o))
            for (q->first(); !q->eof(); q->next()) {
                const qint64 n = q->field(0).as_integer();
                // n is used as an index into answered, so a value outside the group is dropped.
                if (n < 0 || n >= qint64(answered.size())) continue;
                answered[std::size_t(n)] = true;
                const qint64 max = q->field(1).as_integer();
                // Any difference counts, in either direction: with a largest number of 41, a
                // generator at 30 and one at 50 are both set to 41. from + n leads back to the
                // place in the full list.
                if (q->field(2).as_integer() != max) behind.emplace_back(from + std::size_t(n), max);
            }
        // The query is released before the statements below run; behind already holds all they
        // need.
        q.reset();
        for (const auto& [i, max] : behind)
            quiet("SET GENERATOR " + generator_checks_[i].generator + " TO " + QString::number(max) + ";");
        // After a failed group query nothing is marked as answered, so each of its tables is asked
        // singly here.
        for (std::size_t i = 0; i < answered.size(); ++i)
            if (!answered[i]) set_generator(generator_checks_[from + i]);
    }
    generator_checks_.clear();
}

}  // namespace

// For two missing columns Firebird gets "ALTER TABLE T ADD X INTEGER,ADD Y DOUBLE PRECISION;",
// with ADD repeated, and Oracle "ALTER TABLE T ADD (X NUMBER(10),Y DOUBLE PRECISION);", with one
// bracketed list. The flag first decides between the opening and the comma.
std::optional<QString> table_statement(const TDatoteke& defs, const trec_datoteka& t, bool exists, bool temporary,
                                       const std::vector<const trec_polje*>& fields, bool with_domains) {
    if (fields.empty()) return QString();
    const bool oracle = defs.driver == u'O';
    QString sql = exists ? "ALTER TABLE " + t.ime + " "
                         : (temporary ? "CREATE GLOBAL TEMPORARY TABLE " : "CREATE TABLE ") + t.ime + " (";
    bool first = true;
    for (const trec_polje* f : fields) {
        const QString type = column_type_sql(defs, t, *f, with_domains);
        // One unusable field gives up the whole statement, so a table is never made with a column
        // left out.
        if (type.isEmpty()) return std::nullopt;
        if (exists && oracle)
            sql += first ? "ADD (" : ",";
        else if (!first)
            sql += u',';
        if (exists && !oracle) sql += QLatin1String("ADD ");
        sql += f->ime;
        sql += type;
        first = false;
    }
    // ON COMMIT PRESERVE ROWS keeps a temporary table's rows until the connection ends; without it
    // Firebird empties the table at each commit.
    if (exists)
        sql += oracle ? ");" : ";";
    else
        sql += temporary ? ") ON COMMIT PRESERVE ROWS;" : ");";
    return sql;
}

QString column_type_sql(const TDatoteke& defs, const trec_datoteka& table, const trec_polje& f, bool with_domains) {
    // A letter with a domain has a plain type too: the plain one is not built for nothing.
    const QString domain = with_domains ? merko_domain_name(f.tip, f.dolzina) : QString();
    // With a domain only NOT NULL is added here; the field's default, the table's default and the
    // collation below are used for plain types only.
    if (!domain.isEmpty()) return " " + domain + (f.not_null ? " NOT NULL" : "");
    const QString plain = plain_type(defs.driver, f);
    if (plain.isEmpty()) {
        report_definition_error({"Napaka pri kreiranju datoteke " + table.ime + " - nepoznan tip " + kQuote +
                                 QString(f.tip) + kQuote + "!"});
        return {};
    }
    if (with_domains) return " " + domain + (f.not_null ? " NOT NULL" : "");
    QString sql = plain;
    // The field's own default is inserted as written, so it must already be valid SQL, quotes
    // included. It takes precedence over the table-wide zero defaults, which leave out the A
    // field, dates and blobs.
    if (!f.def_vred.isEmpty()) {
        sql += " DEFAULT " + f.def_vred;
    } else if (table.def_vred) {
        if (f.tip == u'B' || f.tip == u'I' || f.tip == u'N')
            sql += QStringLiteral(" DEFAULT 0");
        else if (f.tip == u'C' || f.tip == u'V')
            sql += QStringLiteral(" DEFAULT ''");
        else if (f.tip == u'R')
            sql += QStringLiteral(" DEFAULT 0.0");
    }
    // Firebird's column syntax fixes this order: DEFAULT, then NOT NULL, then COLLATE. A required
    // V field of length 30 in a table with defaults becomes " VARCHAR(30) CHARACTER SET WIN1250
    // DEFAULT '' NOT NULL COLLATE PXW_SLOV".
    if (f.not_null) sql += QStringLiteral(" NOT NULL");
    if (defs.driver == u'I' && (f.tip == u'C' || f.tip == u'M' || f.tip == u'V')) sql += QStringLiteral(" COLLATE PXW_SLOV");
    return sql;
}

KreirajVseResult kreiraj_vse(TDatoteke& defs, const QString& ime_tabele, bool brisem_indexe, const QString& baza,
                             bool ADelamServisNull) {
    KreirajVseResult result;
    // For another driver the result is empty, and its ok() is therefore true although nothing was
    // done.
    if (defs.driver != u'I' && defs.driver != u'O') return result;
    // The given name is put in capitals but the definitions' names are compared as they stand, so
    // they must be in capitals to be found. "tq_*" becomes the prefix TQ_.
    QString name = ime_tabele.trimmed().toUpper();
    const bool all = name.isEmpty();
    const bool prefix = name.endsWith(u'*');
    if (prefix) name.chop(1);
    auto selected = [&](const trec_datoteka& t) { return all || (prefix ? t.ime.startsWith(name) : t.ime == name); };
    const QString c = schema_connection(defs, baza);

    // A database that cannot take schema changes is said once, not once per statement.
    QString refusal;
    db::Connection* connection = db::find_connection(c);
    if (!connection || !connection->connected()) {
        refusal = "Podatkovna baza " + c + " ni odprta.";
    } else if (defs.driver == u'I') {
        // If this question cannot be answered, the run goes ahead and any refusal shows up in the
        // single statements.
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.connection_name = c;
        o.show_errors = false;
        if (odpri_q(QStringLiteral("SELECT MON$READ_ONLY FROM MON$DATABASE"), q, o) && !q->is_empty() &&
            q->field(0).as_integer() == 1)
            refusal = "Podatkovna baza " + c + QString::fromUtf8(" je samo za branje: tabel ni mogoče kreirati ali nadgraditi.");
    }
    if (!refusal.isEmpty()) {
        // Every selected table is listed as failed, so ok() is false, while processed stays empty
        // because none was worked on.
        show_error(refusal);
        for (const trec_datoteka& t : defs.tabele)
            if (selected(t)) result.failed_tables << t.ime;
        return result;
    }

    std::optional<HeldSnapshot> snapshot;
    if (defs.driver == u'I') snapshot.emplace(connection);
    bool with_domains = false;
    if (defs.driver == u'I') {
        if (all) brisi_obstoj_merko_domene(defs);
        preveri_merko_domene(defs, c, true);
        // It is all or nothing for the run: domains are used only when the list has more than one
        // entry and each is marked as present. A single absent domain sends every new column to
        // its plain type.
        with_domains = defs.merko_domene.size() > 1;
        // A domain the database does not have cannot type a column.
        for (const rec_merko_domene& d : defs.merko_domene) with_domains = with_domains && d.obstaja;
    }

    Progress progress(defs, all);
    std::vector<ZeroFill> fills;
    Run run(defs, c, result, CatalogueSnapshot::read(defs, c));
    for (trec_datoteka& t : defs.tabele) {
        if (!selected(t)) continue;
        // Set before the work and whatever its outcome, so these marks are also up for a table
        // that needed no change or failed.
        t.naredi_relacije = t.naredi_seznam = true;
        defs.naredi_relacije_za_tabele = defs.naredi_seznam_za_tabele = true;
        result.processed << t.ime;
        if (!run.table(t, brisem_indexe, with_domains, ADelamServisNull, fills, progress)) result.failed_tables << t.ime;
    }
    run.set_generators();
    // Ended before the reconnect, while the attachment that opened it still exists; the object's
    // own destructor would run too late for that.
    if (snapshot) snapshot->end();
    if (defs.driver == u'I') reconnect_for_metadata(c);

    if (!fills.empty()) {
        start_transaction(connection);
        bool ok = true;
        for (const ZeroFill& f : fills) {
            progress.text("Servis NULL za tabelo " + f.table + "...");
            QStringList sets;
            for (int i = 0; i < f.columns.size(); ++i) sets << f.columns.at(i) + " = " + f.values.at(i);
            QString error;
            // All new columns of a table were added in one statement, so the first stands for the
            // rest in the condition: "update T set X = 0, Y = 0.0 where X is null". The loop goes
            // on after an error so that each failing table is reported.
            execute_sql_ex("update " + f.table + " set " + sets.join(", ") + " where " + f.columns.first() + " is null",
                           true, c, true, 0, &error);
            if (!error.isEmpty()) ok = false;
        }
        // One transaction for all: after a failure no table has its new columns filled.
        if (ok) ok = commit_transaction(connection);
        else rollback_transaction(connection);
        // The rollback also took back the updates that had worked, so every table with a pending
        // fill is listed, but none twice.
        if (!ok)
            for (const ZeroFill& f : fills)
                if (!result.failed_tables.contains(f.table)) result.failed_tables << f.table;
    }
    // Only a run without failures is logged. The check comes after the work, so a LOGDAT table
    // created by this very run already receives the entry.
    if (result.ok() && run.table_exists_now(QStringLiteral("LOGDAT")))
        log_activity(QStringLiteral("003"), QStringLiteral("001"), all ? QStringLiteral("Vse-Tabele") : ime_tabele,
                     QStringLiteral("Datoteke-Kreiraj-Vse"), QString(), c);
    return result;
}

}  // namespace zeter
