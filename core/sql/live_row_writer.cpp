#include "core/sql/live_row_writer.h"

#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/db/row_writer.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/sql/table_dataset.h"
#include "core/state/table_definitions.h"
#include "core/text/text_helpers.h"
#include "core/ui/messages.h"

#include <map>
#include <string>

namespace zeter {

namespace {

// A column of the update table that the query shows.
struct Column {
    int field;     // index in the query
    QString name;  // in the table
};

// The column a field of the query comes from, when it is one of the table's.
QString column_of(const db::FieldDef& f, const QString& table) {
    if (f.origin_table.isEmpty()) return {};
    if (f.origin_table.compare(table, Qt::CaseInsensitive) != 0) return {};
    return f.origin_column.isEmpty() ? f.name : f.origin_column;
}

// Values compared in a guard must read back exactly as they are stored.
bool comparable(db::FieldType t) {
    switch (t) {
    case db::FieldType::TextBlob:
    case db::FieldType::Blob:
    case db::FieldType::Time:
    case db::FieldType::Timestamp:
    case db::FieldType::Unknown:
        return false;
    default:
        return true;
    }
}

class LiveRowWriter : public db::RowWriter {
public:
    LiveRowWriter(bool show_errors, int retry_limit) : show_errors_(show_errors), retry_limit_(retry_limit) {}

    bool prepare_target(db::Query& q, QString* error) override;
    bool write(db::Query& q, db::RowWrite& w, QString* error) override;
    bool reread(db::Query& q, db::Row& row, QString* error) override;

private:
    bool fail(QString* error, const QString& text) const {
        *error = text;
        if (show_errors_) show_error(text);
        return false;
    }
    // The table's columns in the query and the query fields of the key; false when the
    // query's columns do not cover the key.
    bool columns(const db::Query& q, std::vector<Column>& cols, std::vector<Column>& keys, QString* error) const;
    QString key_condition(const std::vector<Column>& keys) const;
    bool key_params(const std::vector<Column>& keys, const db::Row& row, SqlParams& params, QString* error) const;
    bool row_exists(const db::Query& q, const std::vector<Column>& keys, const db::Row& row, bool* exists) const;
    // How many rows of the update table the key names (in the connection's default transaction).
    bool key_rows(const db::Query& q, const std::vector<Column>& keys, const db::Row& row, qint64* rows) const;
    bool refuse_many(QString* error, qint64 rows) const {
        return fail(error, QStringLiteral("Ključ velja za %1 zapisov z enakimi vrednostmi: noben zapis ni spremenjen.")
                               .arg(rows));
    }
    bool run(const db::Query& q, const QString& sql, const SqlParams& params, SqlResult& result, QString* error) const;

    // What every write of the query needs, worked out once while its update table and
    // key fields stay the same.
    struct Plan {
        QString sql, table, key_fields;
        int field_count = -1;
        std::vector<Column> cols, keys;
        QString key_condition, returning_clause;
    };
    const Plan* plan_for(const db::Query& q, QString* error) const;
    // The statement text of one kind of write with the given changed fields.
    const QString& statement(const db::Query& q, const Plan& plan, const db::RowWrite& w, bool* nothing) const;

    // What the last successful prepare_target checked.
    struct Checked {
        bool valid = false;
        QString table, key_fields, sql;
        std::vector<db::FieldDef> fields;
    };
    static bool same_columns(const std::vector<db::FieldDef>& a, const std::vector<db::FieldDef>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_text(a[i].name, b[i].name) || !same_text(a[i].origin_table, b[i].origin_table) ||
                !same_text(a[i].origin_column, b[i].origin_column))
                return false;
        return true;
    }

    bool show_errors_;
    int retry_limit_;
    Checked checked_;
    mutable Plan plan_;
    // Statement texts by kind and changed fields.
    mutable std::map<std::string, QString> statements_;
    // The last one chosen and what chose it: edits mostly change the same fields again.
    mutable const QString* last_statement_ = nullptr;
    mutable db::RowWrite::Kind last_kind_ = db::RowWrite::Kind::Update;
    mutable std::vector<bool> last_changed_;
    // Prepared statements by their text; they hold the table's metadata while the
    // dataset lives, as any prepared statement does.
    mutable std::map<QString, std::unique_ptr<db::Query>> prepared_;
    // The entry of prepared_ that ran last.
    mutable std::map<QString, std::unique_ptr<db::Query>>::iterator last_run_{};
    mutable bool has_last_run_ = false;
    // The parameter list of the last write, kept for its room.
    SqlParams spare_params_;
};

bool LiveRowWriter::prepare_target(db::Query& q, QString* error) {
    // Every edit asks again: the answer holds while the target and the columns stay.
    if (checked_.valid && !q.update_table.isEmpty() && !q.key_fields.isEmpty() &&
        same_text(q.update_table, checked_.table) && same_text(q.key_fields, checked_.key_fields) &&
        same_text(q.sql(), checked_.sql) && same_columns(q.field_defs(), checked_.fields))
        return true;
    checked_.valid = false;
    const QString sql = q.sql();
    // The rules of set_update_target, applied at the first edit where the query has no
    // target yet ("SELECT FIRST 0" queries name their table explicitly).
    QString table = q.update_table;
    if (table.isEmpty() && !sql.toUpper().contains(QLatin1String("SELECT FIRST 0"))) table = update_table_of_sql(sql);
    if (table.isEmpty() || !is_sql_table_name(table)) {
        *error = QStringLiteral("Iz poizvedbe ni mogoče določiti tabele, v katero bi zapisoval.");
        return false;
    }
    if (q.key_fields.isEmpty()) set_update_target(q, sql, q.connection_name(), table, QString());
    if (q.key_fields.isEmpty()) {
        *error = QStringLiteral("Tabela %1 nima ključa (indeksa): zapisov ni mogoče spreminjati.").arg(table);
        return false;
    }
    q.update_table = table;
    std::vector<Column> cols, keys;
    if (!columns(q, cols, keys, error)) return false;
    checked_ = {true, q.update_table, q.key_fields, sql, q.field_defs()};
    return true;
}

bool LiveRowWriter::columns(const db::Query& q, std::vector<Column>& cols, std::vector<Column>& keys,
                            QString* error) const {
    const QString table = q.update_table.section('.', -1);
    for (int i = 0; i < q.field_count(); ++i) {
        const QString name = column_of(q.field_def(i), table);
        if (!name.isEmpty() && is_sql_identifier(name)) cols.push_back({i, name});
    }
    if (cols.empty()) {
        *error = QStringLiteral("Nobeno polje poizvedbe ni iz tabele %1.").arg(q.update_table);
        return false;
    }
    for (const QString& k : q.key_field_list()) {
        auto it = std::find_if(cols.begin(), cols.end(),
                               [&](const Column& c) { return c.name.compare(k, Qt::CaseInsensitive) == 0; });
        if (it == cols.end()) {
            *error = QStringLiteral("Ključno polje %1 ni med polji poizvedbe.").arg(k);
            return false;
        }
        keys.push_back(*it);
    }
    return true;
}

QString LiveRowWriter::key_condition(const std::vector<Column>& keys) const {
    QStringList parts;
    for (const Column& k : keys) parts << k.name + " = ?";
    return parts.join(QStringLiteral(" AND "));
}

bool LiveRowWriter::key_params(const std::vector<Column>& keys, const db::Row& row, SqlParams& params,
                               QString* error) const {
    for (const Column& k : keys) {
        const QVariant& v = row[static_cast<std::size_t>(k.field)];
        if (!v.isValid()) {
            *error = QStringLiteral("Ključno polje %1 nima vrednosti.").arg(k.name);
            return false;
        }
        params.push_back({QString(), v});
    }
    return true;
}

bool LiveRowWriter::run(const db::Query& q, const QString& sql, const SqlParams& params, SqlResult& result,
                        QString* error) const {
    auto it = has_last_run_ && same_text(last_run_->first, sql) ? last_run_ : prepared_.find(sql);
    if (it == prepared_.end()) {
        if (prepared_.size() >= 16) prepared_.clear();
        it = prepared_.emplace(sql, std::make_unique<db::Query>()).first;
    }
    last_run_ = it;
    has_last_run_ = true;
    if (execute_sql_params(*it->second, sql, params, q.connection_name(), show_errors_, retry_limit_, &result))
        return true;
    *error = result.error;
    return false;
}

bool LiveRowWriter::row_exists(const db::Query& q, const std::vector<Column>& keys, const db::Row& row,
                               bool* exists) const {
    db::Query check;
    check.set_connection_name(q.connection_name());
    check.set_sql("SELECT 1 FROM " + q.update_table + " WHERE " + key_condition(keys));
    for (const Column& k : keys) check.add_param(row[static_cast<std::size_t>(k.field)]);
    try {
        check.open();
        *exists = !check.is_empty();
        return true;
    } catch (const db::DbException&) {
        return false;
    }
}

bool LiveRowWriter::key_rows(const db::Query& q, const std::vector<Column>& keys, const db::Row& row,
                             qint64* rows) const {
    db::Query count;
    count.set_connection_name(q.connection_name());
    count.set_sql("SELECT COUNT(*) FROM " + q.update_table + " WHERE " + key_condition(keys));
    for (const Column& k : keys) count.add_param(row[static_cast<std::size_t>(k.field)]);
    try {
        count.open();
        *rows = count.is_empty() ? 0 : count.field(0).as_integer();
        return true;
    } catch (const db::DbException&) {
        return false;
    }
}

const LiveRowWriter::Plan* LiveRowWriter::plan_for(const db::Query& q, QString* error) const {
    if (plan_.field_count == q.field_count() && same_text(plan_.table, q.update_table) &&
        same_text(plan_.key_fields, q.key_fields) && same_text(plan_.sql, q.sql()))
        return &plan_;
    Plan p;
    if (!columns(q, p.cols, p.keys, error)) return nullptr;
    p.sql = q.sql();
    p.table = q.update_table;
    p.key_fields = q.key_fields;
    p.field_count = q.field_count();
    p.key_condition = key_condition(p.keys);
    QStringList returning;
    for (const Column& c : p.cols) returning << c.name;
    p.returning_clause = " RETURNING " + returning.join(QStringLiteral(", "));
    plan_ = std::move(p);
    statements_.clear();
    last_statement_ = nullptr;
    return &plan_;
}

const QString& LiveRowWriter::statement(const db::Query& q, const Plan& plan, const db::RowWrite& w,
                                        bool* nothing) const {
    // A delete has no changed fields.
    static const std::vector<bool> none;
    const std::vector<bool>& changed = w.changed ? *w.changed : none;
    if (last_statement_ && w.kind == last_kind_ && (w.kind == db::RowWrite::Kind::Delete || changed == last_changed_)) {
        *nothing = last_statement_->isEmpty();
        return *last_statement_;
    }
    std::string key(1, char('0' + int(w.kind)));
    if (w.kind != db::RowWrite::Kind::Delete)
        for (const Column& c : plan.cols) key += changed[static_cast<std::size_t>(c.field)] ? '1' : '0';
    auto it = statements_.find(key);
    if (it == statements_.end()) {
        QString sql;
        switch (w.kind) {
        case db::RowWrite::Kind::Insert: {
            QStringList names, marks;
            for (const Column& c : plan.cols) {
                if (!changed[static_cast<std::size_t>(c.field)]) continue;
                names << c.name;
                marks << QStringLiteral("?");
            }
            sql = names.isEmpty() ? "INSERT INTO " + plan.table + " DEFAULT VALUES"
                                  : "INSERT INTO " + plan.table + " (" + names.join(QStringLiteral(", ")) +
                                        ") VALUES (" + marks.join(QStringLiteral(", ")) + ")";
            break;
        }
        case db::RowWrite::Kind::Update: {
            QStringList sets, guards;
            for (const Column& c : plan.cols) {
                if (!changed[static_cast<std::size_t>(c.field)]) continue;
                sets << c.name + " = ?";
                if (comparable(q.field_def(c.field).type)) guards << c.name + " IS NOT DISTINCT FROM ?";
            }
            if (!sets.isEmpty()) {
                sql = "UPDATE " + plan.table + " SET " + sets.join(QStringLiteral(", ")) + " WHERE " +
                      plan.key_condition;
                if (!guards.isEmpty()) sql += " AND " + guards.join(QStringLiteral(" AND "));
            }
            break;
        }
        case db::RowWrite::Kind::Delete:
            sql = "DELETE FROM " + plan.table + " WHERE " + plan.key_condition;
            break;
        }
        if (!sql.isEmpty() && w.kind != db::RowWrite::Kind::Delete) sql += plan.returning_clause;
        it = statements_.emplace(std::move(key), std::move(sql)).first;
    }
    last_statement_ = &it->second;
    last_kind_ = w.kind;
    last_changed_ = changed;
    *nothing = it->second.isEmpty();
    return it->second;
}

bool LiveRowWriter::write(db::Query& q, db::RowWrite& w, QString* error) {
    const Plan* plan = plan_for(q, error);
    if (!plan) return fail(error, *error);
    const std::vector<Column>& cols = plan->cols;
    const std::vector<Column>& keys = plan->keys;
    // The list of the last write lends its room; its values go when this write ends.
    SqlParams params = std::move(spare_params_);
    params.clear();
    params.reserve(2 * cols.size() + keys.size());
    struct GiveBack {
        SqlParams& params;
        SqlParams& spare;
        ~GiveBack() {
            params.clear();
            spare = std::move(params);
        }
    } give_back{params, spare_params_};

    switch (w.kind) {
    case db::RowWrite::Kind::Insert:
        for (const Column& c : cols)
            if ((*w.changed)[static_cast<std::size_t>(c.field)])
                params.push_back({QString(), (*w.row)[static_cast<std::size_t>(c.field)]});
        // A key left empty is refused unless the column must have a value, which the
        // server then checks (a trigger may fill it).
        for (const Column& k : keys)
            if (!(*w.row)[static_cast<std::size_t>(k.field)].isValid() && !q.field_def(k.field).not_null)
                return fail(error, QStringLiteral("Ključno polje %1 nima vrednosti.").arg(k.name));
        break;
    case db::RowWrite::Kind::Update: {
        // The new values, the key as it was read, then the guards: the values as they were read.
        for (const Column& c : cols)
            if ((*w.changed)[static_cast<std::size_t>(c.field)])
                params.push_back({QString(), (*w.row)[static_cast<std::size_t>(c.field)]});
        if (params.empty()) return true;
        if (!key_params(keys, *w.before, params, error)) return fail(error, *error);
        for (const Column& c : cols) {
            const auto i = static_cast<std::size_t>(c.field);
            if ((*w.changed)[i] && comparable(q.field_def(c.field).type)) params.push_back({QString(), (*w.before)[i]});
        }
        break;
    }
    case db::RowWrite::Kind::Delete:
        if (!key_params(keys, *w.before, params, error)) return fail(error, *error);
        break;
    }
    bool nothing = false;
    const QString& sql = statement(q, *plan, w, &nothing);
    if (nothing) return true;

    // An update or delete changes one row or none. It runs in a transaction of its own,
    // undone when the key named more rows; while the connection's default transaction is
    // open (a cursor still reads and holds earlier writes) a second transaction could wait
    // on those writes, and where no transaction of its own opens (no table definitions,
    // another server kind, a refused begin) nothing could be undone, so there the key's
    // rows are counted first instead.
    const bool guarded = w.kind != db::RowWrite::Kind::Insert;
    db::Connection* connection =
        guarded ? db::find_connection(q.connection_name().isEmpty() ? default_connection_name() : q.connection_name())
                : nullptr;
    const bool outermost = connection && !connection->in_explicit();
    // Inside a caller's transaction a statement that failed on its own leaves the caller's
    // work alone; more than one row changed undoes it all. A level of the caller's counted
    // transaction is entered only to undo it: entering and leaving it changes nothing.
    const TransactionRegistryEntry* entry =
        connection && !outermost ? find_transaction_entry(connection->name()) : nullptr;
    const bool nested = entry && entry->stevec > 0;
    bool count_first = outermost && connection->transaction() && connection->transaction()->active();
    if (connection && !nested && !count_first && !start_transaction(connection) && outermost) {
        rollback_transaction(connection);  // ends the level a refused begin took
        count_first = true;
    }
    if (count_first) {
        qint64 rows = 0;
        const bool counted = key_rows(q, keys, *w.before, &rows);  // the write reports a failed count
        connection = nullptr;
        if (counted && rows > 1) return refuse_many(error, rows);
    }
    SqlResult result;
    const bool ran = run(q, sql, params, result, error);
    if (connection) {
        if (result.rows_affected > 1 || (!ran && outermost)) {
            if (nested) start_transaction(connection);
            rollback_transaction(connection);
        } else if (QString commit_error; !nested && !commit_transaction(connection, false, &commit_error)) {
            *error = commit_error;  // reported by the commit
            return false;
        }
    }
    if (!ran) return false;  // reported by the executor
    if (guarded && result.rows_affected > 1) return refuse_many(error, result.rows_affected);
    if (w.kind != db::RowWrite::Kind::Insert && result.rows_affected == 0) {
        bool exists = false;
        if (row_exists(q, keys, *w.before, &exists) && exists)
            return fail(error, QStringLiteral("Zapis je medtem spremenil drug uporabnik: vaše spremembe niso shranjene."));
        return fail(error, QStringLiteral("Zapis ne obstaja več."));
    }
    if (w.kind == db::RowWrite::Kind::Delete) return true;
    // The row as stored: defaults, triggers and generators included.
    if (result.returned.size() == cols.size())
        for (std::size_t j = 0; j < cols.size(); ++j)
            (*w.row)[static_cast<std::size_t>(cols[j].field)] = std::move(result.returned[j]);
    return true;
}

bool LiveRowWriter::reread(db::Query& q, db::Row& row, QString* error) {
    std::vector<Column> cols, keys;
    if (!columns(q, cols, keys, error)) return false;
    QStringList names;
    for (const Column& c : cols) names << c.name;
    db::Query read;
    read.set_connection_name(q.connection_name());
    read.set_sql("SELECT " + names.join(QStringLiteral(", ")) + " FROM " + q.update_table + " WHERE " +
                 key_condition(keys));
    SqlParams params;
    if (!key_params(keys, row, params, error)) return false;
    for (const SqlParam& p : params) read.add_param(p.value);
    try {
        read.open();
    } catch (const db::DbException& e) {
        *error = e.message();
        return false;
    }
    if (read.is_empty()) {
        *error = QStringLiteral("Zapis ne obstaja več.");
        return false;
    }
    for (std::size_t j = 0; j < cols.size(); ++j)
        row[static_cast<std::size_t>(cols[j].field)] = read.value(static_cast<int>(j));
    return true;
}

}  // namespace

void make_live(db::Query& query, bool show_errors, int lock_retry_limit) {
    query.request_live = true;
    query.set_row_writer(std::make_shared<LiveRowWriter>(show_errors, lock_retry_limit));
}

}  // namespace zeter
