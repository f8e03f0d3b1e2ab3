/*
 * Keeps a program's parameters in a cache that open fills, and reads and writes them through free
 * functions that take the store. Parameters of the store's own program go through the cache, whose
 * entry decides the type letter and the row; those of another program go straight to the tables
 * with the caller's type letter. Values pass between stored text and typed form through convert
 * and parameter_stored_text, so a change to one has to be matched in the other. An optional read
 * log counts the reads by name.
 */
#include "schema/parameter_store.h"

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
#include "core/text/date_text.h"
#include "core/text/sql_literals.h"
#include "core/text/value_parsers.h"
#include "core/ui/messages.h"
#include "schema/parameter_report.h"

#include <QLocale>

namespace zeter {

namespace {

// The IME_PROGRAMA of rows that belong to all programs; a cached entry from such a row has Skupni
// set.
const QString kShared = QStringLiteral("SKUPNI");

bool in_administration_program() { return current_company().ime_programa.compare(QLatin1String("ZETER"), Qt::CaseInsensitive) == 0; }

void unknown(const QString& name) { show_error("Nepoznan parameter: " + name); }

// Any whole number except 0 is true: "1" and "-1" are, while "0", an empty text and the word TRUE
// are not.
bool text_to_bool_direct(const QString& text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok && n != 0;
}

// Text that cannot be read as a date gives 0.0, which stands for "no date" in the rest of the
// code.
DateValue text_to_date(const QString& text) {
    const std::optional<QDateTime> dt = parse_date_time_text(text.trimmed());
    return dt ? encode_date_time(*dt) : 0.0;
}

// A value (text or typed) converted by its type letter; failures give the empty value.
QVariant convert(const QVariant& raw, QChar type, bool direct) {
    // With direct set, a boolean text counts as true only as a non-zero number; without it the
    // word TRUE, in any case, is accepted too. Booleans and dates that are already typed pass
    // unchanged, so a cached one can be converted again without loss.
    const QString text = raw.toString();
    switch (type.unicode()) {
    case 'B':
    case 'L':
        if (raw.typeId() == QMetaType::Bool) return raw.toBool();
        if (direct) return text_to_bool_direct(text);
        if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) return true;
        return text_to_bool_direct(text);
    case 'D':
    case 'T':
        if (raw.typeId() == QMetaType::Double) return raw.toDouble();
        return text_to_date(text);
    case 'I': {
        bool ok = false;
        // "12.5", letters and numbers beyond the int range all fail to parse and give 0.
        const int n = text.trimmed().toInt(&ok);
        return ok ? n : 0;
    }
    case 'R': {
        const std::optional<double> d = parse_number_text(text.trimmed());
        return d ? *d : 0.0;
    }
    default: return text;
    }
}

// The result is empty for a memo when the store was opened without a memo table, so callers test
// it before building SQL.
QString table_for(const TParameterStore& store, QChar type) { return type == u'M' ? store.memo_table : store.table; }

QString conn(const TParameterStore& store, const QString& connection) {
    return connection.isEmpty() ? store.connection_name : connection;
}

// A failed query and a missing row both give nullptr; callers cannot tell them apart and treat
// both as "no row".
std::unique_ptr<db::Query> read_row(const QString& sql, const QString& connection) {
    std::unique_ptr<db::Query> q;
    if (!odpri_q(sql, q, connection) || q->is_empty()) return nullptr;
    return q;
}

// The exact lower-case word null becomes an SQL NULL, so it cannot be stored as a text; "Null" is
// quoted like other text.
QString literal_or_null(const QString& text) { return text == QLatin1String("null") ? QStringLiteral("NULL") : sql_quote(text); }

bool is_stream(const QVariant& value) { return value.typeId() == QMetaType::QByteArray; }

// The memo row's bytes as they are stored: the text blob is read as a binary one, so
// that no character set conversion touches them.
QByteArray read_stream(const QString& table, const QString& where, const QString& connection) {
    auto q = read_row("select CAST(VREDNOST AS BLOB SUB_TYPE 0) AS VREDNOST from " + table + where, connection);
    return q ? q->field(0).as_bytes() : QByteArray();
}

// Writes a stream into the memo row of the program and name, adding the row when there
// is none.
void write_stream(const QString& table, const QString& program, const QString& name, const QByteArray& bytes,
                  const QString& connection, bool report_errors, int lock_retries) {
    // A null array is written as SQL NULL, while an empty but non-null array is written as an
    // empty value.
    const QVariant value = bytes.isNull() ? QVariant() : QVariant(bytes);
    const bool exists =
        read_row("select ID_PARAM from " + table + " where IME_PROGRAMA=" + sql_quote(program) + " and OPIS=" + sql_quote(name),
                 connection) != nullptr;
    if (exists)
        execute_sql_params("update " + table + " set VREDNOST = ? where IME_PROGRAMA = ? and OPIS = ?",
                           {{{}, value}, {{}, program}, {{}, name}}, connection, report_errors, lock_retries);
    else
        execute_sql_params("insert into " + table + " (IME_PROGRAMA, OPIS, VREDNOST) values (?, ?, ?)",
                           {{{}, program}, {{}, name}, {{}, value}}, connection, report_errors, lock_retries);
}

// The parameter's own flag decides, so callers call this without testing it. The second text is
// for values too long for the code alone.
void log_change(const trec_parameter& p, const QString& name, const QString& code, const QString& second,
                const QString& connection) {
    if (!p.zapis_v_logdat) return;
    log_activity(QStringLiteral("006"), QStringLiteral("002"), code, name, second, connection);
}

}  // namespace

TParameterStore::TParameterStore() = default;
TParameterStore::~TParameterStore() = default;

QVariant empty_parameter_value(QChar type) {
    switch (type.unicode()) {
    case 'B':
    case 'L': return false;
    case 'D':
    case 'T': return 0.0;
    case 'I': return 0;
    case 'R': return 0.0;
    default: return QString();
    }
}

// With direct_write a real is formatted by sql_float; otherwise it gets the Slovenian decimal
// comma, so 2.5 becomes "2,5". The flag changes nothing for the other types. The cached path
// compares old and new values in this form, so it also decides what counts as a change.
QString parameter_stored_text(const QVariant& value, QChar type, bool direct_write) {
    const bool empty = !value.isValid() || value.isNull() || value.toString().isEmpty();
    switch (type.unicode()) {
    case 'B':
    case 'L': return empty ? QStringLiteral("0") : (convert(value, type, false).toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    case 'D':
    case 'T': {
        const double d = empty ? 0.0 : convert(value, type, false).toDouble();
        // No date is stored as "0" and not as the calendar text of day zero.
        if (d == 0.0) return QStringLiteral("0");
        return format_date_time(type == u'D' ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("dd.mm.yyyy hh:nn:ss"), d);
    }
    case 'I': return empty ? QStringLiteral("0") : QString::number(convert(value, type, false).toInt());
    case 'R': {
        if (empty) return direct_write ? QStringLiteral("0.0") : QStringLiteral("0");
        const double d = convert(value, type, false).toDouble();
        return direct_write ? sql_float(d) : QLocale(QLocale::Slovenian).toString(d).left(150);
    }
    // Memos keep their full length; other texts are cut to 150 characters below.
    case 'M': return value.toString();
    default: return value.toString().left(150);
    }
}

// The cache is emptied before the checks, so a failed open leaves the store closed and without
// parameters, even if it was open before.
bool TParameterStore::open(const QString& connection, const QString& table_name, const QString& memo, const QString& prog) {
    open_ = false;
    parameters.clear();
    // Both names are put into SQL unquoted, hence the identifier check. An empty memo name is
    // allowed and means no memo table.
    if (!is_sql_identifier(table_name) || (!memo.isEmpty() && !is_sql_identifier(memo))) return false;
    connection_name = connection;
    table = table_name;
    memo_table = memo;
    program = prog.isEmpty() && table_definitions() ? table_definitions()->ime_programa : prog;
    if (!table_exists(table, connection)) return false;
    // An exception from the column lookup counts as a failed open and does not reach the caller.
    try {
        has_tip = field_exists(QStringLiteral("TIP"), table, connection);
    } catch (...) {
        return false;
    }
    // A missing memo table does not fail the open; it only turns off the writing of streams.
    has_memo_table = !memo.isEmpty() && table_exists(memo, connection);
    std::unique_ptr<db::Query> q;
    if (!odpri_q("select * from " + table + " where IME_PROGRAMA=" + sql_quote(kShared) + " or IME_PROGRAMA=" +
                     sql_quote(program) + " order by ID_PARAM",
                 q, connection))
        return false;
    // Own rows are read after the shared ones and win over a shared row of the same name.
    for (const bool shared : {true, false}) {
        for (q->first(); !q->eof(); q->next()) {
            const bool row_shared = q->field(QStringLiteral("IME_PROGRAMA")).as_string().trimmed() == kShared;
            if (row_shared != shared) continue;
            trec_parameter p;
            p.id_param = static_cast<int>(q->field(QStringLiteral("ID_PARAM")).as_integer());
            const QString tip = has_tip ? q->field(QStringLiteral("TIP")).as_string().trimmed() : QString();
            // Without a TIP column, or with an empty one, the parameter is text, letter C.
            // Otherwise the first letter counts, upper-cased.
            p.Tip = tip.isEmpty() ? QChar(u'C') : tip.at(0).toUpper();
            p.Vrednost = convert(q->field(QStringLiteral("VREDNOST")).as_string(), p.Tip, false);
            p.Skupni = shared;
            // The key is trimmed and upper-cased. Lookups upper-case their name but do not trim
            // it, so a name passed with spaces around it is not found.
            parameters[q->field(QStringLiteral("OPIS")).as_string().trimmed().toUpper()] = p;
        }
    }
    open_ = true;
    return true;
}

// Answers from the cache alone, without a query or an entry in the read log; an unknown name gives
// nullopt and no message.
std::optional<QVariant> TParameterStore::value(const QString& name) const {
    const auto it = parameters.constFind(name.toUpper());
    if (it == parameters.constEnd()) return std::nullopt;
    return convert(it->Vrednost, it->Tip, false);
}

void TParameterStore::set_value(const QString& name, const QVariant& v) {
    const auto it = parameters.constFind(name.toUpper());
    // The empty program selects the cached path, where the entry's own type letter is used; the
    // letter passed here has no effect on the write. An unknown name ends in the error message.
    set_program_parameter(this, name, v, {}, true, 0, {}, it == parameters.constEnd() ? QChar(u'C') : it->Tip);
}

bool parameter_store_is_open(const TParameterStore* store) { return store && store->is_open(); }

// The result's type follows the type letter, with three exceptions: the administration program
// gets an invalid variant, an unknown name an empty string, and as_stream a byte array for a memo.
QVariant get_program_parameter(TParameterStore* store, const QString& name_in, const QString& connection,
                               const QString& program_in, bool shared_hint, QChar type, bool as_stream) {
    if (in_administration_program()) return {};
    if (!store) return empty_parameter_value(type);
    QString program = program_in;
    // From here on an empty program means the cached path. SKUPNI takes it only with the hint and
    // without a connection; otherwise its row is queried directly like that of another program.
    if (shared_hint && connection.isEmpty() &&
        (program.compare(store->program, Qt::CaseInsensitive) == 0 || program == kShared))
        program.clear();
    if (program.compare(store->program, Qt::CaseInsensitive) == 0) program.clear();
    // Counted before the lookup, so names that turn out to be unknown are in the log too, as are
    // reads for other programs.
    if (store->read_log_on && store->read_log) {
        memdata::MemDataset& log = *store->read_log;
        if (log.locate(QStringLiteral("IME"), {name_in})) {
            log.edit();
            log.set_value(QStringLiteral("STEVILO_BRANJ"), log.field(QStringLiteral("STEVILO_BRANJ")).as_integer() + 1);
            log.post();
        } else {
            log.append_record({name_in, 1});
        }
    }
    const QString name = name_in.toUpper();

    // There is no cache entry for another program, so the caller's type letter picks the table and
    // the conversion. A missing row gives the type's empty value without a message.
    if (!program.isEmpty()) {
        const QString table = table_for(*store, type);
        if (table.isEmpty()) return QString();
        if (type == u'M' && as_stream)
            return read_stream(table, " where IME_PROGRAMA=" + sql_quote(program) + " and OPIS=" + sql_quote(name),
                               conn(*store, connection));
        auto q = read_row("select * from " + table + " where IME_PROGRAMA=" + sql_quote(program) + " and OPIS=" +
                              sql_quote(name),
                          conn(*store, connection));
        if (!q) return empty_parameter_value(type);
        const QString text = q->field(QStringLiteral("VREDNOST")).as_string();
        return text.isEmpty() ? empty_parameter_value(type) : convert(text, type, true);
    }

    const auto it = store->parameters.find(name);
    // The state report is offered first, then the name is reported. The result is a string
    // whatever type was asked for, so the boolean variant adds its own message.
    if (it == store->parameters.end()) {
        parameter_state_report(*store, true);
        unknown(name);
        return QString();
    }
    trec_parameter& p = it.value();
    // Only reports; the empty table name a few lines below then ends the call with an empty
    // string.
    if (p.Tip == u'M' && store->memo_table.isEmpty()) unknown(name);
    QVariant raw = p.Vrednost;
    // Memos, and reads with an explicit connection, are fetched from the table each time and the
    // cache is left as it is. The other reads use the cached value.
    if (!connection.isEmpty() || p.Tip == u'M') {
        const QString table = table_for(*store, p.Tip);
        if (table.isEmpty()) return QString();
        const QString where = " where (IME_PROGRAMA=" + sql_quote(store->program) + " or IME_PROGRAMA = " +
                              sql_quote(kShared) + ")  and OPIS=" + sql_quote(name);
        if (p.Tip == u'M' && as_stream) return read_stream(table, where, conn(*store, connection));
        auto q = read_row("select * from " + table + where, conn(*store, connection));
        raw = q ? QVariant(q->field(QStringLiteral("VREDNOST")).as_string()) : QVariant();
        const QString text = raw.toString().trimmed();
        if ((p.Tip == u'B' || p.Tip == u'L') &&
            (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
             text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)) {
            // Stored again in the form every reader understands.
            const bool on = text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
            // Skupni picks the row, so a shared parameter is rewritten for all programs. The value
            // returned by this call still comes from the text just read.
            execute_sql("update " + table + " set vrednost=" + sql_quote(on ? QStringLiteral("1") : QStringLiteral("0")) +
                            " where ime_programa=" + sql_quote(p.Skupni ? kShared : store->program) +
                            " and opis=" + sql_quote(name),
                        true, conn(*store, connection));
        }
        if ((p.Tip == u'D' || p.Tip == u'T') && (text.isEmpty() || text == QLatin1String("30.12.1899"))) raw = 0.0;
    }
    // A memo is returned even when empty. For the other types an invalid, null or empty value
    // falls through to the type's empty value.
    if (p.Tip == u'M' || (raw.isValid() && !raw.isNull() && !(raw.typeId() == QMetaType::QString && raw.toString().isEmpty())))
        return p.Tip == u'M' ? QVariant(raw.toString()) : convert(raw, p.Tip, false);
    return empty_parameter_value(p.Tip);
}

bool get_program_parameter_bool(TParameterStore* store, const QString& name, const QString& connection,
                                const QString& program, bool shared_hint) {
    const QVariant v = get_program_parameter(store, name, connection, program, shared_hint, u'B');
    if (v.typeId() != QMetaType::Bool) {
        show_error(QStringLiteral("Parameter ni tipa Boolean!"));
        return false;
    }
    return v.toBool();
}

// Another program's row is inserted or updated directly, without touching the cache or the
// activity log. A cached parameter is written by its entry: inserted while its id is -1, otherwise
// updated only when its stored text changes.
void set_program_parameter(TParameterStore* store, const QString& name_in, const QVariant& value,
                           const QString& connection, bool report_errors, int lock_retries, const QString& program_in,
                           QChar type) {
    if (!store) return;
    QString program = program_in;
    // SKUPNI given as the program is not cleared here, so it takes the direct path and the cached
    // copy keeps its value.
    if (program.compare(store->program, Qt::CaseInsensitive) == 0) program.clear();
    const QString name = name_in.toUpper();

    if (!program.isEmpty()) {
        const QString table = table_for(*store, type);
        if (table.isEmpty()) {
            if (type == u'M') unknown(name);
            return;
        }
        const QString c = conn(*store, connection);
        if (type == u'M' && is_stream(value)) {
            // Without a memo table the stream is dropped with no message.
            if (store->has_memo_table) write_stream(table, program, name, value.toByteArray(), c, report_errors, lock_retries);
            return;
        }
        const QString where = " where IME_PROGRAMA=" + sql_quote(program) + " and OPIS=" + sql_quote(name);
        auto q = read_row("select * from " + table + where, c);
        const QString text = literal_or_null(parameter_stored_text(value, type, true));
        if (!q) {
            // TIP is written only where the main table has the column, and not into the memo
            // table.
            const bool tip = store->has_tip && type != u'M';
            execute_sql("insert into " + table + (tip ? " (VREDNOST, OPIS, TIP, IME_PROGRAMA)" : " (VREDNOST, OPIS, IME_PROGRAMA)") +
                            " values(" + text + ", " + sql_quote(name) + ", " + (tip ? sql_quote(QString(type)) + ", " : QString()) +
                            sql_quote(program) + ")",
                        report_errors, c, lock_retries);
        } else {
            // Releases the query on the row before the same row is updated.
            q.reset();
            execute_sql("update " + table + " set VREDNOST=" + text + where, report_errors, c, lock_retries);
        }
        return;
    }

    const auto it = store->parameters.find(name);
    if (it == store->parameters.end()) {
        unknown(name);
        return;
    }
    trec_parameter& p = it.value();
    const QString table = table_for(*store, p.Tip);
    if (table.isEmpty()) {
        if (p.Tip == u'M') unknown(name);
        return;
    }
    // Setting a shared parameter changes the SKUPNI row and so the value for the other programs as
    // well.
    const QString row_program = p.Skupni ? kShared : store->program;
    const QString c = conn(*store, connection);
    if (p.Tip == u'M' && is_stream(value)) {
        if (store->has_memo_table) write_stream(table, row_program, name, value.toByteArray(), c, report_errors, lock_retries);
        return;
    }
    const QString new_text = parameter_stored_text(value, p.Tip, false);
    // An id of -1 marks a cached parameter whose row has not been found or written yet.
    if (p.id_param == -1) {
        p.Vrednost = convert(value, p.Tip, false);
        db::Connection* connection_ptr = db::find_connection(c);
        // The check, the insert, the log entry and the reading of the new id run between this
        // start and the commit below; there is no early return in between.
        start_transaction(connection_ptr);
        bool exists = false;
        // A shared row may have been added by another program in the meantime; then nothing is
        // inserted and only its id is picked up.
        if (p.Skupni)
            exists = read_row("SELECT * FROM " + table + " WHERE IME_PROGRAMA=" + sql_quote(kShared) + " AND OPIS=" +
                                  sql_quote(name),
                              c) != nullptr;
        if (!exists) {
            const bool tip = store->has_tip && p.Tip != u'M';
            execute_sql("insert into " + table + " " + (tip ? "(ime_programa,opis,tip,vrednost)" : "(ime_programa,opis,vrednost)") +
                            " values " + "(" + sql_quote(row_program) + "," + sql_quote(name) + "," +
                            (tip ? sql_quote(QString(p.Tip)) + "," : QString()) + literal_or_null(new_text) + ")",
                        report_errors, c, lock_retries);
            const QString code = p.Tip == u'M' ? QStringLiteral("Dodan memo parameter") : "N:" + new_text;
            log_change(p, name, code, new_text.size() >= 21 ? new_text : QString(), c);
        }
        // With the id known, the next call takes the update path. If the row is not found the id
        // stays -1 and the next call tries the insert again.
        if (auto q = read_row("select id_param from " + table + " where ime_programa=" + sql_quote(row_program) +
                                  " and opis=" + sql_quote(name),
                              c))
            p.id_param = static_cast<int>(q->field(0).as_integer());
        commit_transaction(connection_ptr);
        return;
    }
    const QString old_text = parameter_stored_text(p.Vrednost, p.Tip, false);
    // Compared as stored text, so a boolean true set over a stored "1" causes neither a write nor
    // a log entry.
    if (old_text == new_text) return;
    QString error;
    execute_sql_ex("update " + table + " set vrednost=" + literal_or_null(new_text) + " where ime_programa=" +
                       sql_quote(row_program) + " and opis=" + sql_quote(name),
                   report_errors, c, true, lock_retries, &error);
    // The cache keeps the stored value when the row was not written.
    if (!error.isEmpty()) return;
    p.Vrednost = convert(value, p.Tip, false);
    // The log notes that a memo changed but not its contents.
    if (p.Tip == u'M') {
        log_change(p, name, QStringLiteral("Sprememba memo parametra"), {}, c);
        return;
    }
    // The two labels take 6 characters. A change from 5 to 7 gives "S:5; N:7", 8 characters, and
    // no second text. Values with 15 characters together reach 21, and the second text repeats the
    // code; with 94 they reach 100, and it is split into two lines.
    const QString code = "S:" + old_text + "; N:" + new_text;
    QString second;
    if (code.size() >= 100)
        second = "S:" + old_text + ";\r\nN:" + new_text;
    else if (code.size() >= 21)
        second = code;
    log_change(p, name, code, second, c);
}

// The first call builds the log: fields and index are defined before it is opened. Later calls
// keep it, and ask whether to empty it when it has rows; after a "no" the counts go on from where
// they were.
void parameter_read_log_start(TParameterStore& store) {
    if (!store.read_log) {
        store.read_log = std::make_unique<memdata::MemDataset>();
        store.read_log->add_field(QStringLiteral("IME"), db::FieldType::VarChar, 40);
        store.read_log->add_field(QStringLiteral("STEVILO_BRANJ"), db::FieldType::Integer);
        store.read_log->add_index(QStringLiteral("I0"), QStringLiteral("IME"));
        store.read_log->open();
        store.read_log->set_active_index(QStringLiteral("I0"));
    } else if (store.read_log->record_count() > 0 &&
               ask_confirmation(QStringLiteral(" Ali pobrišem obstoječ seznam ? "), {}, true)) {
        store.read_log->close();
        store.read_log->open();
    }
    store.read_log_on = true;
}

// Only the counting ends; the rows stay and can still be shown.
void parameter_read_log_stop(TParameterStore& store) { store.read_log_on = false; }

// Null until the log has been started once. The store owns the dataset, so the pointer must not be
// deleted or kept beyond the store's life.
memdata::MemDataset* parameter_read_log_table(TParameterStore& store) { return store.read_log.get(); }

}  // namespace zeter
