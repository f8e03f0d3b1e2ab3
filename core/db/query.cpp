#include "core/db/query.h"

#include "core/db/blob_io.h"
#include "core/db/client_status.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/db/fb_status.h"
#include "core/db/input_message.h"
#include "core/db/kept_statements.h"
#include "core/db/sql_values.h"
#include "core/db/transaction.h"
#include "core/text/text_helpers.h"
#include "core/text/win1250.h"

#include <ibase.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace zeter::db {

// ---- parameters in the SQL text ---------------------------------------------------

QString replace_named_params(const QString& sql, QStringList* names) {
    QString out;
    out.reserve(sql.size());
    const int n = static_cast<int>(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"') {
            const int end = sql.indexOf(c, i + 1);
            const int stop = end < 0 ? n - 1 : end;
            out += sql.mid(i, stop - i + 1);
            i = stop;
            continue;
        }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            int end = sql.indexOf('\n', i);
            if (end < 0) end = n - 1;
            out += sql.mid(i, end - i + 1);
            i = end;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            int end = sql.indexOf("*/", i + 2);
            end = end < 0 ? n - 1 : end + 1;
            out += sql.mid(i, end - i + 1);
            i = end;
            continue;
        }
        if (c == ':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == '_')) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == '_' || sql[j] == '$')) ++j;
            if (names) names->append(sql.mid(i + 1, j - i - 1).toUpper());
            out += '?';
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

// ---- statement state --------------------------------------------------------------

namespace {

QStringView first_word(const QString& sql) {
    qsizetype i = 0;
    while (i < sql.size() && sql[i].isSpace()) ++i;
    qsizetype j = i;
    while (j < sql.size() && sql[j].isLetter()) ++j;
    return QStringView(sql).mid(i, j - i);
}

// Whether the word is one of the upper-case ASCII words, in any case.
bool is_one_of(QStringView word, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (equals_ascii_any_case(word, QLatin1String(w))) return true;
    return false;
}

// Whether the statement changes the schema: its first word is CREATE, ALTER, DROP or
// RECREATE.
bool changes_schema(const QString& sql) { return is_one_of(first_word(sql), {"CREATE", "ALTER", "DROP", "RECREATE"}); }

// A write that gives nothing back: INSERT, UPDATE or DELETE without a RETURNING clause
// (looked for anywhere in the text) and without placeholders.
bool writes_without_result(const QString& sql) {
    return is_one_of(first_word(sql), {"INSERT", "UPDATE", "DELETE"}) &&
           !contains_ascii_any_case(sql, QLatin1String("RETURNING")) && !sql.contains(QLatin1Char('?'));
}

// The client library would end the statement at the first NUL and run the rest.
void check_no_nul(const QString& sql) {
    if (std::any_of(sql.cbegin(), sql.cend(), [](QChar c) { return c.unicode() == 0; }))
        throw DbException(QStringLiteral("Stavek SQL vsebuje znak NUL, zato ni bil izveden."));
}

bool is_select(int type) { return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd; }

QByteArray statement_bytes(const QString& text) {
    bool ok = true;
    QByteArray bytes = to_win1250(text, &ok);
    if (!ok) throw DbException(QStringLiteral("Besedilo stavka ima znak, ki ga kodna tabela WIN1250 nima."));
    return bytes;
}

}  // namespace

struct Query::Impl {
    ~Impl() {
        if (out_metadata) out_metadata->release();
        if (in_metadata) in_metadata->release();
    }
    // The client's statement, its open cursor and its descriptions; the statement and the
    // cursor are released by free() and close(), or by release() once their attachment is gone.
    Firebird::IStatement* statement = nullptr;
    Firebird::IResultSet* cursor = nullptr;
    Firebird::IMessageMetadata* out_metadata = nullptr;
    Firebird::IMessageMetadata* in_metadata = nullptr;
    detail::ClientStatus status;
    Connection* connection = nullptr;
    detail::SqlDa in;
    detail::SqlDa out;
    detail::InputMessage input;
    int stmt_type = 0;
    bool cursor_open = false;
    bool exhausted = true;
    QStringList param_names;  // by position
    // What the statement was prepared for, and the parameter types the server described
    // (binding a value changes them).
    QString sql;
    bool param_create = false;
    unsigned long long serial = 0;
    std::vector<std::array<short, 4>> in_types;
    std::vector<const QVariant*> bound;  // the value of each parameter (none: NULL)

    Firebird::IMessageMetadata* in_message_metadata() const { return in.da_or_null() ? input.metadata() : nullptr; }
    void* in_message() { return in.da_or_null() ? input.buffer() : nullptr; }
    Firebird::IMessageMetadata* out_message_metadata() const { return out.da->sqld > 0 ? out_metadata : nullptr; }
    void* out_message() { return out.da->sqld > 0 ? out.message_buffer() : nullptr; }
};

namespace {

// A statement that ended its transaction (COMMIT, ROLLBACK) leaves the query none; one the
// statement started in its place (SET TRANSACTION) is not kept.
void settle_transaction(Transaction* t, Firebird::ITransaction* after) {
    if (after == t->client_transaction()) return;
    if (after) {
        detail::ClientStatus status;
        after->rollback(status.get());
        return;
    }
    t->abandon();
}

}  // namespace

Query::Query() = default;

Query::~Query() { close(); }

Connection* Query::connection() const {
    if (connection_) return connection_;
    return find_connection(connection_name_);
}

void Query::set_param(const QString& name, const QVariant& value) {
    const QString key = name.toUpper();
    for (auto& p : params_)
        if (p.first == key) {
            p.second = value;
            return;
        }
    params_.emplace_back(key, value);
}

QStringList Query::param_names() const {
    QStringList names;
    replace_named_params(sql_, &names);
    names.removeDuplicates();
    return names;
}

void Query::release_statement() {
    if (!impl_) return;
    // A query named by its connection asks the manager: the connection it was prepared on
    // may be gone. A statement of an earlier attachment died with it.
    Connection* now = connection_ ? connection_ : find_connection(connection_name_);
    if (impl_->cursor && now == impl_->connection) close_cursor();
    if (impl_->cursor) impl_->cursor->release();
    if (Firebird::IStatement* statement = impl_->statement) {
        impl_->statement = nullptr;
        bool alive =
            impl_->connection && now == impl_->connection && impl_->connection->attachment_serial() == impl_->serial;
        if (alive) {
            statement->free(impl_->status.get());
            if (impl_->status.failed()) alive = false;
            impl_->status.clear();
        }
        if (!alive) statement->release();
    }
    impl_.reset();
}

void Query::prepare(Connection* c, Transaction* t, bool need_type) {
    check_no_nul(sql_);
    impl_ = std::make_unique<Impl>();
    impl_->connection = c;
    impl_->sql = sql_;
    impl_->param_create = param_create_;
    impl_->serial = c->attachment_serial();
    QString text = sql_;
    if (param_create_) text = replace_named_params(sql_, &impl_->param_names);

    detail::ClientStatus& status = impl_->status;
    const QByteArray bytes = statement_bytes(text);
    impl_->statement = c->attachment()->prepare(
        status.get(), t->client_transaction(), static_cast<unsigned>(bytes.size()), bytes.constData(),
        static_cast<unsigned>(c->sql_dialect()), Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    status.check();
    impl_->out_metadata = impl_->statement->getOutputMetadata(status.get());
    status.check();
    impl_->out.describe(impl_->out_metadata, status);
    std::vector<bool> not_null;
    for (int i = 0; i < impl_->out.da->sqld; ++i) not_null.push_back((impl_->out.da->sqlvar[i].sqltype & 1) == 0);
    impl_->out.bind_buffers();
    if (stamps_as_stored_) impl_->out.read_stamps_as_stored();

    // Statement type: a statement without output columns is executed, whatever it is.
    impl_->stmt_type = impl_->out.da->sqld > 0 ? isc_info_sql_stmt_select : isc_info_sql_stmt_ddl;
    if (need_type || select_only_ || impl_->out.da->sqld > 0) {
        impl_->stmt_type = static_cast<int>(impl_->statement->getType(status.get()));
        status.check();
    }
    if (select_only_ && impl_->stmt_type != isc_info_sql_stmt_select)
        throw DbException(QStringLiteral("Dovoljen je samo stavek SELECT; ta stavek ni bil izveden."));

    // Input parameters; a statement that can have none is not asked for them (and has
    // no descriptor).
    const bool no_params = !param_create_ && params_.empty() && given_count_ == 0;
    if (!no_params) {
        impl_->in_metadata = impl_->statement->getInputMetadata(status.get());
        status.check();
        impl_->in.describe(impl_->in_metadata, status);
        for (int i = 0; i < impl_->in.da->sqld; ++i) {
            const XSQLVAR& v = impl_->in.da->sqlvar[i];
            impl_->in_types.push_back({v.sqltype, v.sqllen, v.sqlscale, v.sqlsubtype});
        }
        bind_params();
    }

    std::vector<FieldDef> fields;
    for (int i = 0; i < impl_->out.da->sqld; ++i) {
        fields.push_back(detail::field_def_of(impl_->out.da->sqlvar[i]));
        fields.back().not_null = not_null[static_cast<std::size_t>(i)];
    }
    set_fields(std::move(fields));
}

void Query::bind_params() {
    XSQLDA* da = impl_->in.da;
    if (!da) return;
    const int n = da->sqld;
    if (n == 0) return;
    for (int i = 0; i < n && i < static_cast<int>(impl_->in_types.size()); ++i) {
        const auto& d = impl_->in_types[static_cast<std::size_t>(i)];
        da->sqlvar[i].sqltype = d[0];
        da->sqlvar[i].sqllen = d[1];
        da->sqlvar[i].sqlscale = d[2];
        da->sqlvar[i].sqlsubtype = d[3];
    }
    std::vector<const QVariant*>& values = impl_->bound;
    values.assign(static_cast<std::size_t>(n), nullptr);
    if (given_values_) {
        std::copy_n(given_values_, std::min(n, given_count_), values.begin());
    } else {
        bind_named_values(values);
    }
    impl_->in.bind_input(values, *impl_->connection, *used_transaction_);
    impl_->input.gather(*da, impl_->in_metadata, impl_->status);
}

void Query::bind_named_values(std::vector<const QVariant*>& values) const {
    const int n = static_cast<int>(values.size());
    for (int i = 0; i < n; ++i) {
        const QString* name = i < impl_->param_names.size() ? &impl_->param_names[i] : nullptr;
        const QVariant* v = nullptr;
        if (name && !name->isEmpty())
            for (const auto& p : params_)
                if (p.first == *name) v = &p.second;
        if (!v && (!name || name->isEmpty()) && i < static_cast<int>(params_.size()))
            v = &params_[static_cast<std::size_t>(i)].second;
        values[static_cast<std::size_t>(i)] = v;
    }
}

void Query::open_cursor(Transaction* t) {
    detail::ClientStatus& status = impl_->status;
    impl_->cursor = impl_->statement->openCursor(status.get(), t->client_transaction(), impl_->in_message_metadata(),
                                                 impl_->in_message(), impl_->out_metadata, 0);
    status.check();
    impl_->cursor_open = true;
    impl_->exhausted = false;
}

void Query::execute(Transaction* t) {
    detail::ClientStatus& status = impl_->status;
    Firebird::ITransaction* after =
        impl_->statement->execute(status.get(), t->client_transaction(), impl_->in_message_metadata(),
                                  impl_->in_message(), impl_->out_message_metadata(), impl_->out_message());
    status.check();
    settle_transaction(t, after);
}

// A cursor of an attachment that is gone is only released.
void Query::close_cursor() {
    Firebird::IResultSet* cursor = impl_->cursor;
    if (!cursor) return;
    impl_->cursor = nullptr;
    bool closed = false;
    if (impl_->connection->connected()) {
        cursor->close(impl_->status.get());
        closed = !impl_->status.failed();
        impl_->status.clear();
    }
    if (!closed) cursor->release();
}

Transaction* Query::begin_statement(Connection*& c) {
    close();
    c = connection();
    if (!c) throw DbException(QStringLiteral("Povezava \"%1\" ni definirana.").arg(connection_name_));
    if (!c->connected()) c->open();
    // The statements the executor keeps prepared would hold the tables it changes.
    if (!keep_prepared_ && kept_statement_count(*c) > 0 && changes_schema(sql_)) forget_kept_statements(*c);
    Transaction* t = statement_transaction(c);
    used_transaction_ = t;
    t->begin_auto();
    return t;
}

Transaction* Query::statement_transaction(Connection* c) {
    if (transaction_) return transaction_;
    if (!select_only_) return c->transaction();
    if (!read_only_ || read_only_->connection() != c) {
        if (read_only_ && read_only_->active()) read_only_->abandon();
        read_only_ = std::make_unique<Transaction>(c);
        read_only_->set_read_only(true);
    }
    return read_only_.get();
}

StatementType Query::statement_type() {
    Connection* c = nullptr;
    Transaction* t = begin_statement(c);
    const bool select_only = select_only_;
    select_only_ = false;
    int type = 0;
    try {
        prepare(c, t, true);
        type = impl_->stmt_type;
    } catch (const DbException&) {
        select_only_ = select_only;
        release_statement();
        used_transaction_ = nullptr;
        t->end_auto(false);
        throw;
    }
    select_only_ = select_only;
    release_statement();
    used_transaction_ = nullptr;
    t->end_auto(true);
    return type >= 0 && type <= 14 ? static_cast<StatementType>(type) : StatementType::Unknown;
}

void Query::open() {
    if (window_size_ > 0) {
        open_windowed();
        return;
    }
    Connection* c = nullptr;
    Transaction* t = begin_statement(c);
    try {
        prepare(c, t, true);
        if (is_select(impl_->stmt_type)) {
            open_cursor(t);
            c->dataset_opened(this);
        } else {
            // EXECUTE PROCEDURE and friends: a singleton row at most.
            execute(t);
            if (impl_->out.da->sqld > 0) mutable_rows().push_back(impl_->out.read_row(*c, *t));
            impl_->exhausted = true;
        }
    } catch (const DbException&) {
        release_statement();
        t->end_auto(false);
        used_transaction_ = nullptr;
        throw;
    }
    set_active(true);
    if (!impl_->cursor_open) {
        t->end_auto(true);
        used_transaction_ = nullptr;
    } else if (rowset_size_ <= 0 && !forward_only_) {
        fetch_all();
    }
    first();
}

// ---- windows ------------------------------------------------------------------------

namespace {

// The SQL text without trailing blanks and semicolons.
QString trimmed_statement(const QString& sql) {
    QString text = sql;
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == ';')) text.chop(1);
    return text;
}

}  // namespace

void Query::open_windowed() {
    close();
    // The first window comes at once; the rows are counted when first needed.
    counted_ = false;
    total_ = 0;
    load_window(0, false);
    set_active(true);
    first();
}

// The count and every window run as queries of their own with this one's settings.
std::unique_ptr<Query> Query::run_part(const QString& text,
                                       const std::vector<std::pair<QString, QVariant>>& more_params) const {
    auto q = std::make_unique<Query>();
    q->connection_name_ = connection_name_;
    q->connection_ = connection_;
    q->transaction_ = transaction_;
    q->param_create_ = param_create_ || !more_params.empty();
    q->select_only_ = true;
    q->params_ = params_;
    for (const auto& p : more_params) q->set_param(p.first, p.second);
    q->sql_ = text;
    q->open();
    return q;
}

void Query::count_rows() {
    auto count = run_part(QStringLiteral("SELECT COUNT(*) FROM (\n%1\n)").arg(trimmed_statement(sql_)));
    total_ = count->eof() ? 0 : static_cast<int>(count->field(0).as_integer());
    // A new row not posted yet is one of the rows shown.
    if (state_ == EditState::Insert) ++total_;
    counted_ = true;
}

bool Query::load_window(int start, bool recount) {
    if (recount) count_rows();
    start = counted_ ? std::max(0, std::min(start, total_ - window_size_)) : std::max(0, start);
    auto window = run_part(trimmed_statement(sql_) + QStringLiteral("\nROWS %1 TO %2").arg(start + 1).arg(start + window_size_));
    set_fields(window->field_defs());
    std::vector<Row> got = std::move(window->mutable_rows());
    const int n = static_cast<int>(got.size());
    set_held_rows(start, std::move(got));
    // A short window ends the rows: that many there are now (rows went since a count, or
    // the first window holds them all). More than counted: rows came.
    if (n < window_size_ && (counted_ ? start + n < total_ : n > 0 || start == 0)) {
        total_ = start + n;
        counted_ = true;
    }
    if (start + n > total_) total_ = start + n;
    return n > 0;
}

bool Query::move_to_keyed(int row, const QString& from_key,
                          const std::vector<std::pair<QString, QVariant>>& key_params) {
    if (!windowed() || row < 0 || state_ != EditState::Browse) return false;
    auto window = run_part(trimmed_statement(from_key) + QStringLiteral("\nROWS 1 TO %1").arg(window_size_),
                           key_params);
    std::vector<Row> got = std::move(window->mutable_rows());
    const int n = static_cast<int>(got.size());
    if (n == 0) return false;
    if (window->field_count() != field_count()) return set_error(QStringLiteral("Okno po ključu ima druge stolpce."));
    set_held_rows(row, std::move(got));
    // The rows before this one come by offset when they are shown; a short window is the
    // end of the rows.
    if (n < window_size_) {
        total_ = row + n;
        counted_ = true;
    } else if (row + n > total_) {
        total_ = row + n;
    }
    return move_to(row);
}

bool Query::bring_row(int row) {
    if (!windowed()) return Dataset::bring_row(row);
    // The row under edit stays held until it is posted or cancelled.
    if (row < 0 || state_ != EditState::Browse) return false;
    if (row >= total_ && !counted_) count_rows();
    if (row >= total_) return false;
    // Scrolling down takes the window from a quarter above the row, jumping centres it.
    const int held_end = first_held_row() + static_cast<int>(rows().size());
    const int start = row == held_end ? row - window_size_ / 4 : row - window_size_ / 2;
    if (!load_window(start, false) || row >= first_held_row() + static_cast<int>(rows().size())) {
        // The table shrank since it was counted: count again and try once more.
        if (!load_window(start, true)) return false;
    }
    const int i = row - first_held_row();
    return i >= 0 && i < static_cast<int>(rows().size());
}

int Query::record_count() {
    if (windowed()) {
        if (!counted_) count_rows();
        return total_;
    }
    return Dataset::record_count();
}

bool Query::fetch_more() {
    // A windowed query has every row once it has counted them.
    if (windowed()) {
        if (counted_) return false;
        const int known = total_;
        count_rows();
        return total_ > known;
    }
    if (!impl_ || !impl_->cursor_open || impl_->exhausted) return false;
    if (forward_only_) release_rows_before(position());
    Connection* c = impl_->connection;
    const int batch = rowset_size_ > 0 ? rowset_size_ : 1000;
    int got = 0;
    const int width = impl_->out.da->sqld;
    const auto read = [&](std::vector<QVariant>& values) { impl_->out.append_values(values, *c, *used_transaction_); };
    Firebird::IResultSet* cursor = impl_->cursor;
    Firebird::CheckStatusWrapper* status = impl_->status.get();
    void* message = impl_->out.message_buffer();
    while (got < batch) {
        const int rc = cursor->fetchNext(status, message);
        if (rc == Firebird::IStatus::RESULT_NO_DATA) {
            // The commit of the cursor's own transaction can fail (a commit trigger, a
            // data-changing block): its rows then describe changes that are gone.
            finish_cursor(true, true);
            break;
        }
        if (rc != Firebird::IStatus::RESULT_OK) {
            const DbException error = impl_->status.take_error();
            finish_cursor(false);
            throw DbException(error.message(), error.gds_code());
        }
        // Rows not wanted as rows yet are held as values in blocks.
        if (!append_block_row(width, read)) {
            auto& rows = mutable_rows();
            if (rows.capacity() == rows.size()) rows.reserve(rows.size() * 2 + static_cast<std::size_t>(batch - got));
            rows.push_back(impl_->out.read_row(*c, *used_transaction_));
        }
        ++got;
    }
    return got > 0;
}

bool Query::can_fetch_more() const {
    if (windowed()) return !counted_;
    return impl_ && impl_->cursor_open && !impl_->exhausted;
}

void Query::fetch_all() {
    while (fetch_more()) {
    }
}

void Query::finish_cursor(bool success, bool report_commit) {
    if (!impl_) return;
    if (impl_->cursor_open) {
        close_cursor();
        impl_->cursor_open = false;
        impl_->connection->dataset_closed(this);
    }
    impl_->exhausted = true;
    if (used_transaction_) {
        Transaction* t = used_transaction_;
        used_transaction_ = nullptr;
        try {
            t->end_auto(success);
        } catch (const DbException&) {
            if (report_commit) throw;
        }
    }
}

void Query::close() {
    drop_edit();
    if (impl_) {
        finish_cursor(true);
        release_statement();
    }
    drop_rows();
    total_ = -1;
    counted_ = false;
    reset_cursor();
    set_active(false);
}

bool Query::can_run_again(Connection* c) const {
    return keep_prepared_ && impl_ && impl_->statement && !impl_->cursor_open && c && impl_->connection == c &&
           c->connected() && impl_->serial == c->attachment_serial() && same_text(impl_->sql, sql_) &&
           impl_->param_create == param_create_;
}

bool Query::runs_at_once(bool count_rows) const {
    if (keep_prepared_ || select_only_ || param_create_ || !params_.empty() || given_count_ > 0) return false;
    return changes_schema(sql_) || (!count_rows && writes_without_result(sql_));
}

// A schema change, or a write whose rows are not counted and that gives nothing back, runs
// without a statement handle of its own: that spares the engine a statement's buffers and
// the client a description.
void Query::run_at_once(Connection* c, Transaction* t) {
    check_no_nul(sql_);
    const QByteArray bytes = statement_bytes(sql_);
    set_fields({});
    ISC_STATUS_ARRAY status{};
    isc_dsql_execute_immediate(status, c->native_handle_ptr(), t->native_handle_ptr(), 0, bytes.constData(),
                               static_cast<unsigned short>(c->sql_dialect()), nullptr);
    detail::check(status);
}

qint64 Query::exec_sql(bool count_rows) {
    Connection* c = connection();
    const bool again = can_run_again(c);
    Transaction* t = nullptr;
    if (again) {
        drop_edit();
        drop_rows();
        reset_cursor();
        set_active(false);
        t = statement_transaction(c);
        used_transaction_ = t;
        t->begin_auto();
    } else {
        t = begin_statement(c);
    }
    qint64 affected = -1;
    try {
        const bool at_once = !again && runs_at_once(count_rows);
        if (at_once)
            run_at_once(c, t);
        else if (again)
            bind_params();
        else
            prepare(c, t, false);
        if (at_once) {
            if (count_rows) affected = 0;
        } else if (is_select(impl_->stmt_type)) {
            open_cursor(t);
            // Errors of a query come while its rows are fetched: all are fetched.
            void* message = impl_->out.message_buffer();
            while (impl_->cursor->fetchNext(impl_->status.get(), message) == Firebird::IStatus::RESULT_OK) {
            }
            const bool failed = impl_->status.failed();
            std::optional<DbException> error;
            if (failed) error = impl_->status.take_error();
            close_cursor();
            impl_->cursor_open = false;
            if (error) throw *error;
        } else {
            execute(t);
            if (count_rows) affected = detail::records_affected(impl_->statement, impl_->status);
            // What a RETURNING clause or a procedure gave back, read while its
            // transaction is still open.
            if (impl_->out.da->sqld > 0) mutable_rows().push_back(impl_->out.read_row(*c, *t));
        }
    } catch (const DbException&) {
        release_statement();
        used_transaction_ = nullptr;
        t->end_auto(false);
        throw;
    }
    if (!keep_prepared_) release_statement();
    used_transaction_ = nullptr;
    t->end_auto(true);  // throws when the commit fails
    return affected;
}

}  // namespace zeter::db
