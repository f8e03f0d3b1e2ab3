#pragma once
// An SQL statement on a named connection. open() runs a query and fetches its rows on
// demand (all at once, or in rowsets); exec_sql() runs any other statement. Outside an
// explicit transaction each statement commits itself. A live query with a row writer
// edits, inserts and deletes its rows (query_editing.cpp).

#include "core/db/dataset.h"

#include <QStringList>

#include <memory>

namespace zeter::db {

class Connection;
class RowWriter;
class Transaction;

// What a prepared statement is (the server's isc_info_sql_stmt_type).
enum class StatementType {
    Unknown = 0,
    Select = 1,
    Insert = 2,
    Update = 3,
    Delete = 4,
    Ddl = 5,
    GetSegment = 6,
    PutSegment = 7,
    ExecProcedure = 8,
    StartTransaction = 9,
    Commit = 10,
    Rollback = 11,
    SelectForUpdate = 12,
    SetGenerator = 13,
    Savepoint = 14,
};

class Query : public Dataset {
public:
    Query();
    ~Query() override;

    void set_connection_name(const QString& name) { connection_name_ = name; connection_ = nullptr; }
    const QString& connection_name() const { return connection_name_; }
    void set_connection(Connection* c) { connection_ = c; }
    // The connection this query uses: the one given, else the manager's by name (or none).
    Connection* connection() const;

    // None: the connection's default transaction.
    void set_transaction(Transaction* t) { transaction_ = t; }
    Transaction* transaction() const { return transaction_; }

    void set_sql(const QString& sql) { close(); sql_ = sql; }
    const QString& sql() const { return sql_; }

    // With parameter creation on, ":name" outside quotes and comments is a parameter.
    void set_param_create(bool on) { param_create_ = on; }
    bool param_create() const { return param_create_; }
    void set_param(const QString& name, const QVariant& value);
    // The next positional ("?") parameter.
    void add_param(const QVariant& value) { params_.emplace_back(QString(), value); }
    void clear_params() { params_.clear(); }
    // Positional values bound by exec_sql() in place of the parameters above, without
    // copies: the caller keeps them until it takes them back with (nullptr, 0).
    void use_param_values(const QVariant* const* values, int count) {
        given_values_ = values;
        given_count_ = count;
    }
    // Parameter names of the SQL text (upper-cased, first occurrence order).
    QStringList param_names() const;

    // 0 or below: every row is fetched by open(); above 0: rowsets of that many rows.
    void set_rowset_size(int n) { rowset_size_ = n; }
    int rowset_size() const { return rowset_size_; }
    // Forward-only: rows are fetched on demand (rowsets of rowset_size, else 1000) and the
    // ones the cursor has passed are released, so a read straight through holds about one
    // rowset however long the result. Passed rows cannot be had again; no editing.
    void set_forward_only(bool on) { forward_only_ = on; }
    bool forward_only() const { return forward_only_; }
    // Time stamps come as Qt::UTC date-times of the date and time stored, without the
    // conversion to local time (which costs a look at the system's time zone a value), for
    // readers that only write them out. Takes effect when the statement is prepared.
    void set_stamps_as_stored(bool on) { stamps_as_stored_ = on; }
    bool stamps_as_stored() const { return stamps_as_stored_; }
    // Windowed (above 0): open() reads the first window of that many rows; the rows are
    // counted when first needed (record_count(), a row past those known, fetch_next_rows()).
    // Moving to a row outside the window fetches the window around that row (the SQL text
    // is run again with ROWS appended, so it must be a SELECT ordered by a unique key, and
    // must not end in a ROWS or FETCH clause of its own). Each window is read anew: a row
    // changed or gone since the count shows as it is now; a window past the end counts again.
    void set_window_size(int n) { window_size_ = n; }
    int window_size() const { return window_size_; }
    bool windowed() const override { return window_size_ > 0 && active(); }
    int known_row_count() const override { return windowed() ? total_ : fetched_count(); }
    int record_count() override;
    // Windowed: a window read by key instead of by offset. `from_key` is this query's
    // SELECT narrowed to one row and the rows after it in the same order (its own
    // parameters, and key_params by name); its first row becomes current as row number
    // `row` (the count of the rows before it). False, nothing moved, when it gives no row.
    bool move_to_keyed(int row, const QString& from_key,
                       const std::vector<std::pair<QString, QVariant>>& key_params = {});

    // Editing targets of a live query: the table written and its key fields ("A;B").
    // Missing ones are found by the row writer at the first edit.
    bool request_live = false;
    QString update_table;
    QString key_fields;
    void set_row_writer(std::shared_ptr<RowWriter> writer) { writer_ = std::move(writer); }
    RowWriter* row_writer() const { return writer_.get(); }

    EditState state() const override { return state_; }
    bool edit() override;
    bool append() override;
    bool insert() override;
    bool post() override;
    void cancel() override;
    bool delete_record() override;
    // Reads the current row again by its key; false when it is gone or the read failed.
    bool refresh_record();
    // Whether the field was given a value in the edit under way.
    bool field_changed(int col) const;
    // Values of the key fields in the current row (in key_fields order).
    QVariantList key_values() const;
    QStringList key_field_list() const;

    // Prepares the SQL text without running it and returns its type (closes the query
    // first; throws DbException when it does not prepare).
    StatementType statement_type();
    // With select-only on, open() and exec_sql() refuse a statement that is not a SELECT
    // before it runs (reports and browses over SQL text of their caller), and without a
    // transaction of its own the query reads in a read-only one, so that a selectable
    // block or procedure that writes is refused by the server too.
    void set_select_only(bool on) { select_only_ = on; }
    bool select_only() const { return select_only_; }

    void open();         // throws DbException
    // Rows affected (-1 when not counted); throws DbException.
    qint64 exec_sql(bool count_rows = true);
    // exec_sql keeps the statement prepared and runs it again, with the parameters set
    // anew, while the SQL text and the attachment stay the same.
    void set_keep_prepared(bool on) { keep_prepared_ = on; }
    void close();
    // Fetches every remaining row now.
    void fetch_all();
    bool can_fetch_more() const override;

protected:
    bool fetch_more() override;
    bool bring_row(int row) override;
    bool write_value(int col, const QVariant& value) override;

private:
    void open_windowed();
    bool load_window(int first, bool recount);
    void count_rows();
    std::unique_ptr<Query> run_part(const QString& text,
                                    const std::vector<std::pair<QString, QVariant>>& more_params = {}) const;
    bool can_write();
    void end_edit();
    void drop_edit();
    struct Impl;
    // Closes, finds the connection and its transaction, and starts auto-commit.
    Transaction* begin_statement(Connection*& c);
    bool can_run_again(Connection* c) const;
    Transaction* statement_transaction(Connection* c);
    void prepare(Connection* c, Transaction* t, bool need_type);
    void bind_params();
    void bind_named_values(std::vector<const QVariant*>& values) const;
    void open_cursor(Transaction* t);
    void execute(Transaction* t);
    void close_cursor();
    bool runs_at_once(bool count_rows) const;
    void run_at_once(Connection* c, Transaction* t);
    void finish_cursor(bool success, bool report_commit = false);
    void release_statement();

    QString connection_name_;
    Connection* connection_ = nullptr;
    Transaction* transaction_ = nullptr;
    Transaction* used_transaction_ = nullptr;
    QString sql_;
    bool param_create_ = false;
    bool keep_prepared_ = false;
    bool select_only_ = false;
    int rowset_size_ = 0;
    bool forward_only_ = false;
    bool stamps_as_stored_ = false;
    int window_size_ = 0;
    int total_ = -1;  // windowed: rows counted, or the rows known while not counted
    bool counted_ = false;
    std::vector<std::pair<QString, QVariant>> params_;
    const QVariant* const* given_values_ = nullptr;
    int given_count_ = 0;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Transaction> read_only_;  // select-only without a transaction given

    std::shared_ptr<RowWriter> writer_;
    EditState state_ = EditState::Browse;
    int edit_pos_ = -1;
    int insert_return_pos_ = -1;
    Row backup_;
    std::vector<bool> changed_;
};

// SQL text with ":name" parameters replaced by "?"; names are collected upper-cased
// in order of appearance (repeated names repeat).
QString replace_named_params(const QString& sql, QStringList* names);

}  // namespace zeter::db
