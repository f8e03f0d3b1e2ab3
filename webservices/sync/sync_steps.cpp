/*
 * Brings the local code lists and the partners into step with the cloud. For each list the cloud
 * first gives codes with hashes and dates, then full rows for the codes that need a look; the
 * later copy wins, and local rows the cloud does not name are sent up in batches. Six lists fill a
 * Step with their own callbacks and share run_step, while partners have their own loop with login
 * renewals, rows without a name and new codes. Local writes go through write_change, and both
 * directions leave rows in the run's two change tables. The local tables must have been read into
 * the run beforehand.
 */
#include "webservices/sync/sync_steps.h"

#include "codelists/vp_n_sifrant.h"
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/conditions.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/win1250.h"
#include "schema/code_relations.h"
#include "webservices/cloud/cloud_parameters.h"
#include "webservices/sync/change_table.h"
#include "webservices/sync/sync_run.h"

#include <QHash>

#include <type_traits>

namespace zeter::cloud {

namespace {

const QString kChange = QStringLiteral("Popravljanje");
const QString kInsert = QStringLiteral("Vnos");
// Partner codes from this value up do not go to the cloud as they are: sync_partners gives such a
// partner a new code first. next_free_partner_code also returns it to say that no code could be
// found.
constexpr int kNoPartnerCode = 100000000;

// The wall-clock time of a date-time, whatever its zone, as one comparable value.
QDateTime wall_clock(const QDateTime& d) {
    // Only the date and time digits are kept and labelled UTC, so 10:00 at +02:00 and 10:00 UTC
    // become equal. An invalid date stays invalid.
    if (!d.isValid()) return {};
    return QDateTime(d.date(), d.time(), QTimeZone::utc());
}

// The cloud's copy is the newer one.
bool cloud_is_later(const QDateTime& cloud, const QDateTime& local) {
    // Without a cloud date the local copy wins; with a cloud date but no local one the cloud wins.
    // Equal times give false, so on a tie the callers treat the local row as the one to keep and
    // send.
    if (!cloud.isValid()) return false;
    if (!local.isValid()) return true;
    return wall_clock(cloud) > wall_clock(local);
}

// One key form for both kinds of code: text is trimmed, a number is printed plainly. The keys must
// match those of LocalTable::by_code, or a row that exists locally would be taken for a new one.
template <class T>
QString code_of(const T& t) {
    if constexpr (std::is_same_v<std::decay_t<decltype(t.Sifra)>, QString>)
        return t.Sifra.trimmed();
    else
        return QString::number(t.Sifra);
}

// A field of the current row by position (-1: the column is absent).
QString text_at(db::Dataset& d, int field) { return field < 0 ? QString() : d.field(field).as_string().trimmed(); }

int int_at(db::Dataset& d, int field) { return field < 0 ? 0 : static_cast<int>(d.field(field).as_integer()); }

// An absent column and a null both give an invalid date, which cloud_is_later treats as older than
// any valid cloud date.
QDateTime date_at(db::Dataset& d, int field) {
    return field < 0 || d.field(field).is_null() ? QDateTime() : d.field(field).as_date_time();
}

// The same by the field's name.
QString text_of(db::Dataset& d, const char* field) { return text_at(d, d.field_index(QString::fromLatin1(field))); }

// Looks the column up by name on every call, which is enough for the short lists; the partner step
// reads through positions found once in PartnerFields.
int int_of(db::Dataset& d, const char* field) { return int_at(d, d.field_index(QString::fromLatin1(field))); }

QDateTime local_hash_date(db::Dataset& d) { return date_at(d, d.field_index(QStringLiteral("SYNC_HASH_DATE"))); }

// The width a cloud text is cut to: the list's width, narrower when the column is.
int width_of(const LocalTable& table, const char* field, int width) {
    // A width of 0 means no limit. With a list width of 70, a column of 60 gives 60 and a column
    // of 100 gives 70; with width 0 a column of 20 gives 20. A table that was not read, or a
    // column that is absent or not text, leaves the width as passed.
    if (!table.rows) return width;
    const int i = table.rows->field_index(QString::fromLatin1(field));
    if (i < 0) return width;
    const db::FieldDef& def = table.rows->field_def(i);
    if (db::is_text_type(def.type) && def.size > 0 && (width == 0 || def.size < width)) return def.size;
    return width;
}

[[noreturn]] void cloud_list_error(const QString& text) { throw CloudRecordError(text); }

// Turns the executor's false into an exception, so that a failing statement inside write_change
// reaches its rollback instead of being passed over.
void run_sql(const QString& sql, const SqlParams& params) {
    if (!execute_sql_params(sql, params)) throw SyncSqlError(QStringLiteral("Napaka pri izvajanju: ") + sql);
}

// Reads straight from the database and not from the run's LocalTable, so within write_change it
// sees the row as the open transaction has left it.
std::unique_ptr<db::Query> open_by_code(const QString& sql, const QString& code) {
    std::unique_ptr<db::Query> q;
    if (!odpri_q_param(sql, q, {QStringLiteral("SIFRA"), code}))
        throw SyncSqlError(QStringLiteral("Ne morem prebrati: ") + sql);
    return q;
}

// The menu the change log names while the run writes it.
class MenuScope {
public:
    // The old menu is saved before the body replaces it, and the destructor puts it back when a
    // statement throws too, so a failed write does not leave the user's menu changed.
    explicit MenuScope(const QString& menu) : saved_(current_company().izbran_menu) {
        current_company().izbran_menu = menu;
    }
    ~MenuScope() { current_company().izbran_menu = saved_; }

private:
    QString saved_;
};

// One record change in one transaction: its statements and its change-log rows commit
// together, or everything is rolled back and the error passes on. A lone statement with
// no change log is a transaction of its own already.
void write_change(SyncRun& run, const QString& table, const QString& select_columns, const QString& code, int kind,
                  bool one_statement, const std::function<void()>& statements) {
    // The table and column names become part of the SQL text, so they must be constants of this
    // code; the code value itself is bound as a parameter.
    const QString select = "SELECT " + select_columns + " FROM " + table + " WHERE SIFRA = :SIFRA";
    std::unique_ptr<SifrantTrace> trace = run.new_trace();
    // Distribution keys pass one_statement as false, because their write is an update or insert, a
    // delete and several inserts that must not be left half done.
    if (!trace && one_statement) {
        statements();
        return;
    }
    db::Connection* connection = db::find_connection(default_connection_name());
    if (!connection) throw SyncSqlError(QStringLiteral("Povezava z bazo podjetja ni odprta."));
    QString why;
    if (!start_unit_transaction(connection, &why)) throw SyncSqlError(why);
    // Tells the catch block whether a transaction is still there to be rolled back.
    bool open = true;
    try {
        MenuScope menu(QStringLiteral("MERKO-API"));
        // For an insert (kind 1) there is no old row to read, so the flag starts true. For a
        // change (kind 2) it turns true once the old row has been found, and without it no new
        // record is read for comparison.
        bool old_taken = kind == 1;
        std::unique_ptr<db::Query> old_row;
        if (trace) {
            trace->Init(table, QString(), -1);
            if (kind == 2) {
                // The old row has to be read before the statements run, since afterwards the
                // database holds the new values under the same code.
                old_row = open_by_code(select, code);
                if (!old_row->eof()) {
                    trace->ReadKey(*old_row);
                    trace->ReadOldRecord(*old_row);
                    old_taken = true;
                }
            }
        }
        statements();
        if (trace) {
            // Read again after the statements, so the log gets the values as the database stored
            // them. For an insert this is also the first moment at which the key can be read.
            std::unique_ptr<db::Query> new_row = open_by_code(select, code);
            if (kind == 1 && !new_row->eof()) trace->ReadKey(*new_row);
            if (old_taken && !new_row->eof()) trace->ReadNewRecord(*new_row);
            // A change that cannot be logged is not kept: the exception raised below rolls the
            // statements back together with the log rows.
            const bool logged = trace->LogChanges(kind, false, false);
            trace->Done();
            if (!logged) throw SyncSqlError(QStringLiteral("Sprememb šifranta ") + table + " ni mogoče zapisati.");
        }
        QString error;
        open = false;  // a failed commit rolls back itself
        if (!commit_transaction(connection, false, &error)) throw SyncSqlError(error);
    } catch (...) {
        if (open) rollback_transaction(connection);
        throw;
    }
}

// Builds `SET a = :a, ...` / `(a, ...) VALUES (:a, ...)` from the pairs.
void write_row(const QString& table, const SqlParams& values, const QVariant& code, bool insert) {
    // The code is added here, first for an insert and last for an update, so the values must not
    // contain SIFRA themselves. With NAZIV and NEAKTIVEN for SM3 an insert becomes INSERT INTO SM3
    // (SIFRA, NAZIV, NEAKTIVEN) VALUES (:SIFRA, :NAZIV, :NEAKTIVEN). An update needs at least one
    // value, or its SET part would be empty.
    SqlParams params = values;
    QStringList parts;
    if (insert) {
        QStringList names, marks;
        names << QStringLiteral("SIFRA");
        marks << QStringLiteral(":SIFRA");
        for (const SqlParam& p : values) {
            names << p.name;
            marks << u':' + p.name;
        }
        params.insert(params.begin(), SqlParam{QStringLiteral("SIFRA"), code});
        run_sql("INSERT INTO " + table + " (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")", params);
        return;
    }
    for (const SqlParam& p : values) parts << p.name + " = :" + p.name;
    params.push_back({QStringLiteral("SIFRA"), code});
    run_sql("UPDATE " + table + " SET " + parts.join(", ") + " WHERE SIFRA = :SIFRA", params);
}

// What the step needs of its code list.
template <class Info, class Row>
struct Step {
    // The label goes into the change rows, the table name into SQL and messages, and the last text
    // into the progress window.
    QString label, table, progress;
    // Must point to a table already read into the run; run_step raises an error when its rows or
    // hash columns are absent.
    LocalTable* local = nullptr;
    LocalTable* items = nullptr;  // distribution keys
    // When true, equal hashes settle that a row is unchanged and it is not downloaded. When false,
    // every code of the info list is downloaded and differs compares the contents.
    bool compare_hash = true;
    // Leaves out a downloaded row with code 0. The code still counts as known to the cloud, so the
    // pass over local rows does not send it either.
    bool skip_zero_code = false;
    // Setting skip to true ends the step before any row is compared, written or sent.
    std::function<std::vector<Info>(bool& skip)> info;
    std::function<std::vector<Row>(const std::vector<QString>& codes)> data;
    std::function<void(const std::vector<Row>&)> merge;
    // Builds the cloud row from the record the dataset stands on, so the caller positions it
    // first.
    std::function<Row(db::Dataset& local)> from_local;
    // Runs inside write_change and reports failure by throwing; a false return value does not
    // exist here.
    std::function<void(const Row& cloud, bool insert)> write;
    std::function<bool(const Row& cloud, db::Dataset& local)> differs;  // with compare_hash off
};

// Codes of the info list, each once and not empty.
template <class Info>
QHash<QString, int> info_positions(const std::vector<Info>& info) {
    // Maps each code to its index in the info list. An empty or repeated code raises an error
    // before the step has written anything, because a row could then not be tied to one hash and
    // date. Text codes are compared trimmed, so "12" and "12 " count as a repeat.
    QHash<QString, int> positions;
    positions.reserve(static_cast<qsizetype>(info.size()));
    for (std::size_t i = 0; i < info.size(); ++i) {
        const QString code = code_of(info[i]);
        if (code.isEmpty()) cloud_list_error(QStringLiteral("Seznam eMerko vsebuje prazno šifro."));
        if (positions.contains(code))
            cloud_list_error(QStringLiteral("Seznam eMerko vsebuje šifro %1 večkrat.").arg(code));
        positions.insert(code, static_cast<int>(i));
    }
    return positions;
}

// The info entry of each returned row, found by the row's code; every code asked for
// comes back exactly once.
template <class Row>
std::vector<int> match_rows(const std::vector<Row>& rows, const std::vector<QString>& asked,
                            const QHash<QString, int>& info) {
    // Equal counts, no unknown code and no repeated code together prove that no asked code is
    // missing. The rows may come in another order: asked for 1, 2, 3 and answered 3, 1, 2, the
    // result holds the info indexes of 3, 1 and 2.
    if (rows.size() != asked.size())
        cloud_list_error(QStringLiteral("eMerko je vrnil %1 zapisov namesto %2.").arg(rows.size()).arg(asked.size()));
    QHash<QString, bool> seen;
    for (const QString& code : asked) seen.insert(code, false);
    std::vector<int> out;
    out.reserve(rows.size());
    for (const Row& r : rows) {
        const QString code = code_of(r);
        auto it = seen.find(code);
        if (it == seen.end()) cloud_list_error(QStringLiteral("eMerko je vrnil šifro %1, ki je nisem zahteval.").arg(code));
        if (*it) cloud_list_error(QStringLiteral("eMerko je vrnil šifro %1 večkrat.").arg(code));
        *it = true;
        // The lookup finds an entry because the asked codes were themselves taken from the info
        // list.
        out.push_back(info.value(code));
    }
    return out;
}

QString local_hash(db::Dataset& d) { return text_of(d, "SYNC_HASH"); }

// An absent column reads as an empty text, so without this check every row with a cloud hash would
// look changed and be downloaded, then written or sent.
void require_hash_columns(const LocalTable& t, const QString& table) {
    if (!t.rows || t.rows->field_index(QStringLiteral("SYNC_HASH")) < 0 ||
        t.rows->field_index(QStringLiteral("SYNC_HASH_DATE")) < 0)
        throw SyncSqlError("Tabela " + table + " nima polj SYNC_HASH in SYNC_HASH_DATE.");
}

// Two passes: the cloud's rows are compared with the local ones first, then the local rows whose
// codes the cloud did not list are sent. Each record is written in its own transaction, so an
// error partway leaves the earlier records stored.
template <class Info, class Row>
void run_step(SyncRun& run, Step<Info, Row>& s) {
    run.set_progress_text(s.progress);
    require_hash_columns(*s.local, s.table);
    bool skip = false;
    const std::vector<Info> info = s.info(skip);
    if (skip) return;
    const QHash<QString, int> positions = info_positions(info);

    std::vector<QString> request;
    for (const Info& e : info) {
        const QString code = code_of(e);
        // find must come before local_hash, since it moves the dataset to the row whose hash is
        // read. Codes unknown locally are requested whatever their hash.
        if (s.compare_hash && s.local->find(code) && local_hash(*s.local->rows) == e.Hash.trimmed()) continue;
        request.push_back(code);
    }
    // With nothing to ask for there is no data call, and match_rows accepts two empty lists. The
    // match is complete before the first local write, so a faulty answer changes nothing.
    const std::vector<Row> rows = request.empty() ? std::vector<Row>() : s.data(request);
    const std::vector<int> entry = match_rows(rows, request, positions);

    // A full batch goes out from within add; the rest waits for the flush at the end, since the
    // object does not send what is left when it is destroyed. An exception before that leaves
    // those rows unsent.
    PendingRows<Row> pending(s.merge);
    db::Dataset* items = s.items && s.items->rows ? s.items->rows.get() : nullptr;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        run.step_progress(static_cast<int>(n), static_cast<int>(rows.size()) - 1);
        const Row& r = rows[n];
        const QString code = code_of(r);
        if (s.skip_zero_code && code == u"0") continue;
        const Info& e = info[static_cast<std::size_t>(entry[n])];
        // The cloud date is moved by the zone's offset before it is compared with the local hash
        // date and shown in the report.
        const QDateTime cloud_date = shifted_cloud_date(e.HashDate);
        const CloudChangeRecord record = change_record(r, cloud_date);
        if (s.local->find(code)) {
            db::Dataset& l = *s.local->rows;
            // The local dataset now stands on this code's row, and differs, from_local and
            // add_change_rows below all read that current row.
            const bool differ = s.compare_hash ? local_hash(l) != e.Hash.trimmed() : s.differs(r, l);
            if (!differ) continue;
            if (cloud_is_later(cloud_date, local_hash_date(l))) {
                // The local table was read once at the start, so after the write its row still
                // holds the old values, and the change rows can set them beside the cloud's.
                write_change(run, s.table, QStringLiteral("*"), code, 2, s.items == nullptr, [&] { s.write(r, false); });
                add_change_rows(*run.local_changes, run.local_side(), s.label, 0, &record, &l, kChange, items);
            } else {
                // This may send a batch at once. If that send fails, the exception leaves before
                // the row is added to the cloud's change report.
                pending.add(s.from_local(l));
                add_change_rows(*run.cloud_changes, cloud_side_label(), s.label, 0, &record, &l, kChange, items);
            }
        } else {
            // Kind 1 marks an insert for the change log; there is no local row to compare with, so
            // the change rows get a null dataset.
            write_change(run, s.table, QStringLiteral("*"), code, 1, s.items == nullptr, [&] { s.write(r, true); });
            add_change_rows(*run.local_changes, run.local_side(), s.label, 0, &record, nullptr, kInsert);
        }
    }

    db::Dataset& local = *s.local->rows;
    const int count = local.record_count();
    // find has moved the cursor during the first pass, so the walk starts again from the first
    // record. Rows inserted in that pass are not in this dataset and cannot be sent back.
    for (local.first(); !local.eof(); local.next()) {
        run.step_progress(local.rec_no(), count);
        // All codes of the info list are left out here, whether their rows were equal, written or
        // sent in the first pass.
        if (positions.contains(text_of(local, "SIFRA"))) continue;
        pending.add(s.from_local(local));
        add_change_rows(*run.cloud_changes, cloud_side_label(), s.label, 0, nullptr, &local, kInsert);
    }
    pending.flush();
}

// toInt gives 0 for text that is not a number, so this suits only the lists whose codes are
// numeric; accounts pass their codes on as text.
std::vector<int> int_codes(const std::vector<QString>& codes) {
    std::vector<int> out;
    out.reserve(codes.size());
    for (const QString& c : codes) out.push_back(c.toInt());
    return out;
}

}  // namespace

// Subtracts the zone's offset at that very date, so summer and winter dates can move by different
// amounts. At +02:00, 14:30 becomes 12:30; at +01:00, 00:30 becomes 23:30 of the day before. An
// invalid zone moves nothing.
QDateTime shifted_cloud_date(const QDateTime& hash_date) {
    if (!hash_date.isValid()) return hash_date;
    const QTimeZone& zone = sync_time_zone();
    const int offset = zone.isValid() ? zone.offsetFromUtc(QDateTime(hash_date.date(), hash_date.time(), zone)) : 0;
    // The subtraction is done on a UTC value, so no clock change of the local zone can bend it.
    // The result carries bare date and time digits, which cloud_is_later compares without regard
    // to zone.
    const QDateTime moved = wall_clock(hash_date).addSecs(-offset);
    return QDateTime(moved.date(), moved.time());
}

// The order matters: letters are repaired first, then the trip through Windows-1250 changes what
// that code page cannot hold, and the cut comes last so that it counts the final characters. Width
// 0 leaves the length alone.
QString cloud_text_for_database(const QString& text, int width) {
    QString out = from_win1250(to_win1250(repair_utf8_letters(text)));
    return width > 0 ? out.left(width) : out;
}

// ---------------------------------------------------------------------------------
// The six code lists

void sync_accounts(SyncRun& run) {
    // Accounts are keyed by text codes, so the codes go to the client without conversion to
    // numbers. The callbacks hold references to the run and are used up within run_step below.
    LocalTable& t = run.konto;
    const int name_width = width_of(t, "NAZIV", 70);
    Step<TKontoSyncInfo, TKontoSyncList> s;
    s.label = QStringLiteral("Konto");
    s.table = QStringLiteral("KONTO");
    s.progress = QStringLiteral("Sinhronizacija kontov");
    s.local = &t;
    s.info = [&](bool&) { return run.client->KontoSyncGetKontoSyncInfo(); };
    s.data = [&](const std::vector<QString>& codes) { return run.client->KontoSyncGetKontoSyncData(codes); };
    s.merge = [&](const std::vector<TKontoSyncList>& rows) { run.client->KontoSyncMergeKontoData(rows); };
    // Columns that are absent locally are sent as empty text or 0.
    s.from_local = [](db::Dataset& l) {
        TKontoSyncList r;
        r.Sifra = text_of(l, "SIFRA");
        r.Naziv = text_of(l, "NAZIV");
        r.Saldakonto = int_of(l, "SALDAKONTO");
        r.Devizni = int_of(l, "DEVIZNI");
        r.DavcniKonto = int_of(l, "DAVCNI_KONTO");
        r.SMesto = int_of(l, "S_MESTO");
        r.SMesto1 = int_of(l, "S_MESTO1");
        r.SMesto2 = int_of(l, "S_MESTO2");
        r.SMesto3 = int_of(l, "S_MESTO3");
        r.VrstaKnjige = int_of(l, "VRSTA_KNJIGE");
        r.StranSaldakonti = int_of(l, "STRAN_SALDAKONTI");
        r.StranDovoljenoKnjizenje = int_of(l, "STRAN_DOVOLJENO_KNJIZENJE");
        return r;
    };
    s.write = [name_width](const TKontoSyncList& r, bool insert) {
        // A change overwrites all the columns listed here, not just those that differ. The code is
        // stored trimmed, the same form in which it is looked up.
        write_row(QStringLiteral("KONTO"),
                  {{"NAZIV", cloud_text_for_database(r.Naziv, name_width)},
                   {"SALDAKONTO", r.Saldakonto},
                   {"DEVIZNI", r.Devizni},
                   {"DAVCNI_KONTO", r.DavcniKonto},
                   {"S_MESTO", r.SMesto},
                   {"S_MESTO1", r.SMesto1},
                   {"S_MESTO2", r.SMesto2},
                   {"S_MESTO3", r.SMesto3},
                   {"VRSTA_KNJIGE", r.VrstaKnjige},
                   {"STRAN_SALDAKONTI", r.StranSaldakonti},
                   {"STRAN_DOVOLJENO_KNJIZENJE", r.StranDovoljenoKnjizenje}},
                  r.Sifra.trimmed(), insert);
    };
    run_step(run, s);
}

void sync_sm(SyncRun& run) {
    LocalTable& t = run.sm;
    const int name_width = width_of(t, "NAZIV", 70);
    Step<TSmSyncInfo, TSmSyncList> s;
    s.label = QStringLiteral("SM");
    s.table = QStringLiteral("SM");
    s.progress = QStringLiteral("Sinhronizacija SM");
    s.local = &t;
    // Of the six lists only this one hands the skip flag on to the client; the others leave it
    // false.
    s.info = [&](bool& skip) { return run.client->SMSyncGetSMSyncInfo(skip); };
    s.data = [&](const std::vector<QString>& codes) { return run.client->SMSyncGetSMSyncData(int_codes(codes)); };
    s.merge = [&](const std::vector<TSmSyncList>& rows) { run.client->SMSyncMergeSMData(rows); };
    s.from_local = [](db::Dataset& l) {
        // The values are given by position, so their order must follow the members of TSmSyncList.
        return TSmSyncList{int_of(l, "SIFRA"), text_of(l, "NAZIV"), int_of(l, "SM2"), int_of(l, "SM3"),
                           int_of(l, "NEAKTIVEN")};
    };
    s.write = [name_width](const TSmSyncList& r, bool insert) {
        // A new row stores any non-zero flag as 1, while a changed row takes the number as it
        // came: 2 becomes 1 on insert and stays 2 on update.
        const int inactive = insert ? (r.Neaktiven != 0 ? 1 : 0) : r.Neaktiven;
        write_row(QStringLiteral("SM"),
                  {{"NAZIV", cloud_text_for_database(r.Naziv, name_width)},
                   {"SM2", r.SM2},
                   {"SM3", r.SM3},
                   {"NEAKTIVEN", inactive}},
                  r.Sifra, insert);
    };
    run_step(run, s);
}

void sync_sm2(SyncRun& run) {
    LocalTable& t = run.sm2;
    const int name_width = width_of(t, "NAZIV", 70);
    Step<TSm2SyncInfo, TSm2SyncList> s;
    s.label = QStringLiteral("SM2");
    s.table = QStringLiteral("SM2");
    s.progress = QStringLiteral("Sinhronizacija SM2");
    s.local = &t;
    s.info = [&](bool&) { return run.client->SM2SyncGetSM2SyncInfo(); };
    s.data = [&](const std::vector<QString>& codes) { return run.client->SM2SyncGetSM2SyncData(int_codes(codes)); };
    s.merge = [&](const std::vector<TSm2SyncList>& rows) { run.client->SM2SyncMergeSM2Data(rows); };
    s.from_local = [](db::Dataset& l) {
        // Positional values again: SM1 stands between the name and the flag, so a new member in
        // TSm2SyncList needs its place here and in the write below.
        return TSm2SyncList{int_of(l, "SIFRA"), text_of(l, "NAZIV"), int_of(l, "SM1"), int_of(l, "NEAKTIVEN")};
    };
    s.write = [name_width](const TSm2SyncList& r, bool insert) {
        write_row(QStringLiteral("SM2"),
                  {{"NAZIV", cloud_text_for_database(r.Naziv, name_width)}, {"SM1", r.SM1}, {"NEAKTIVEN", r.Neaktiven}},
                  r.Sifra, insert);
    };
    run_step(run, s);
}

void sync_sm3(SyncRun& run) {
    LocalTable& t = run.sm3;
    const int name_width = width_of(t, "NAZIV", 70);
    Step<TSm3SyncInfo, TSm3SyncList> s;
    s.label = QStringLiteral("SM3");
    s.table = QStringLiteral("SM3");
    s.progress = QStringLiteral("Sinhronizacija SM3");
    s.local = &t;
    s.info = [&](bool&) { return run.client->SM3SyncGetSM3SyncInfo(); };
    s.data = [&](const std::vector<QString>& codes) { return run.client->SM3SyncGetSM3SyncData(int_codes(codes)); };
    s.merge = [&](const std::vector<TSm3SyncList>& rows) { run.client->SM3SyncMergeSM3Data(rows); };
    s.from_local = [](db::Dataset& l) {
        // The shortest of the lists, with just a name and a flag beside the code.
        return TSm3SyncList{int_of(l, "SIFRA"), text_of(l, "NAZIV"), int_of(l, "NEAKTIVEN")};
    };
    s.write = [name_width](const TSm3SyncList& r, bool insert) {
        write_row(QStringLiteral("SM3"),
                  {{"NAZIV", cloud_text_for_database(r.Naziv, name_width)}, {"NEAKTIVEN", r.Neaktiven}}, r.Sifra,
                  insert);
    };
    run_step(run, s);
}

void sync_tip_pf(SyncRun& run) {
    LocalTable& t = run.tip_pf;
    const int name_width = width_of(t, "NAZIV", 30);
    // The two account columns are measured separately, since each may be narrower than the 8
    // characters of the list.
    const int debit_width = width_of(t, "KONTO_DEBET", 8);
    const int credit_width = width_of(t, "KONTO_KREDIT", 8);
    Step<TTipPFSyncInfo, TTipPFSyncList> s;
    s.label = QStringLiteral("TIP_PF");
    s.table = QStringLiteral("TIP_PF");
    s.progress = QStringLiteral("Sinhronizacija TIP_PF");
    s.local = &t;
    s.skip_zero_code = true;
    s.info = [&](bool&) { return run.client->TipPFSyncGetTipPFSyncInfo(); };
    s.data = [&](const std::vector<QString>& codes) { return run.client->TipPFSyncGetTipPFSyncData(int_codes(codes)); };
    s.merge = [&](const std::vector<TTipPFSyncList>& rows) { run.client->TipPFSyncMergeTipPFData(rows); };
    s.from_local = [](db::Dataset& l) {
        return TTipPFSyncList{int_of(l, "SIFRA"), text_of(l, "NAZIV"), text_of(l, "KONTO_DEBET"),
                              text_of(l, "KONTO_KREDIT")};
    };
    s.write = [=](const TTipPFSyncList& r, bool insert) {
        write_row(QStringLiteral("TIP_PF"),
                  {{"NAZIV", cloud_text_for_database(r.Naziv, name_width)},
                   {"KONTO_DEBET", cloud_text_for_database(r.KontoDebet, debit_width)},
                   {"KONTO_KREDIT", cloud_text_for_database(r.KontoKredit, credit_width)}},
                  r.Sifra, insert);
    };
    run_step(run, s);
}

void sync_distribution_keys(SyncRun& run) {
    LocalTable& t = run.delitev;
    // Null when the item table was not read; the callbacks below then treat the local key as
    // having no items.
    db::Dataset* items = run.delitev_pos.rows.get();
    const int text_width = width_of(t, "OPIS", 40);
    Step<TDelitevSyncInfo, TDelitevSyncList> s;
    s.label = QStringLiteral("DELITEV");
    s.table = QStringLiteral("DELITEV");
    s.progress = QStringLiteral("Sinhronizacija DELITEV");
    s.local = &t;
    // Besides feeding the change rows, this makes run_step ask for a transaction around the write
    // even when no change log is installed.
    s.items = &run.delitev_pos;
    // Content decides whether a key has changed, but the hash date still decides which side wins,
    // so both hash columns are needed here as well.
    s.compare_hash = false;
    s.skip_zero_code = true;
    s.info = [&](bool&) { return run.client->DelitevSyncGetDelitevSyncInfo(); };
    s.data = [&](const std::vector<QString>& codes) {
        return run.client->DelitevSyncGetDelitevSyncData(int_codes(codes));
    };
    s.merge = [&](const std::vector<TDelitevSyncList>& rows) { run.client->DelitevSyncMergeDelitevData(rows); };
    s.from_local = [items](db::Dataset& l) {
        TDelitevSyncList r;
        r.Sifra = int_of(l, "SIFRA");
        r.Opis = text_of(l, "OPIS");
        if (items)
            for (const DistributionItem& i : local_distribution_items(*items, r.Sifra)) {
                TDelitevPostavka p;
                p.Sm = i.sm;
                p.Sm2 = i.sm2;
                p.Sm3 = i.sm3;
                p.Delez = i.share;
                r.Postavke.push_back(p);
            }
        return r;
    };
    s.differs = [items, text_width](const TDelitevSyncList& r, db::Dataset& l) {
        // The cloud text takes the same route as when it is stored; otherwise a shortened or
        // converted text would look changed on every run. It is trimmed too, because a cut at 40
        // characters can end in a space, which text_of drops from the local side.
        if (text_of(l, "OPIS") != cloud_text_for_database(r.Opis, text_width).trimmed()) return true;
        std::vector<DistributionItem> cloud;
        for (const TDelitevPostavka& p : r.Postavke) cloud.push_back({p.Sm, p.Sm2, p.Sm3, p.Delez});
        const std::vector<DistributionItem> local =
            items ? local_distribution_items(*items, r.Sifra) : std::vector<DistributionItem>();
        return distribution_items_differ(cloud, local);
    };
    s.write = [text_width](const TDelitevSyncList& r, bool insert) {
        write_row(QStringLiteral("DELITEV"), {{"OPIS", cloud_text_for_database(r.Opis, text_width)}}, r.Sifra, insert);
        // The items are replaced as a whole instead of being matched one by one. Were this not in
        // one transaction with the inserts, a failure between them would leave the key without its
        // items.
        run_sql(QStringLiteral("DELETE FROM DELITEV_POS WHERE SIFRA = :SIFRA"), {{"SIFRA", r.Sifra}});
        for (const TDelitevPostavka& p : r.Postavke)
            run_sql(QStringLiteral("INSERT INTO DELITEV_POS (SIFRA, SM, SM2, SM3, PROCENT)"
                                   " VALUES (:SIFRA, :SM, :SM2, :SM3, :PROCENT)"),
                    {{"SIFRA", r.Sifra}, {"SM", p.Sm}, {"SM2", p.Sm2}, {"SM3", p.Sm3}, {"PROCENT", p.Delez}});
    };
    run_step(run, s);
}

// ---------------------------------------------------------------------------------
// Partners

int max_cloud_partner_code(const std::vector<TPartnerSyncInfo>& info) {
    // Starts from 0, so an empty list gives 0, which next_free_partner_code reads as no cloud
    // limit.
    int m = 0;
    for (const TPartnerSyncInfo& i : info) m = std::max(m, i.Sifra);
    return m;
}

// Looks above the cloud's highest code, and from PAR_PARTNER_SIFRA_OD when set, for the highest
// local code below the limit and takes the next one. With cloud maximum 500 and local highest 520
// the result is 521. With no local code in that range it is 501, or 1000 when the parameter says
// 1000.
int next_free_partner_code(const std::vector<TPartnerSyncInfo>& info) {
    const int m = max_cloud_partner_code(info);
    const int from = cloud_parameter_int(QStringLiteral("PAR_PARTNER_SIFRA_OD"));
    QString where;
    if (m != 0) dodaj_pogoj(u'I', QStringLiteral("SIFRA>#"), m, where);
    if (from != 0) dodaj_pogoj(u'I', QStringLiteral("SIFRA>=#"), from, where);
    dodaj_pogoj(u'I', QStringLiteral("SIFRA<#"), kNoPartnerCode, where);
    std::unique_ptr<db::Query> q;
    // Asks the database and not the table read at the start, so codes stored since then count too.
    // coalesce turns an empty range into 0.
    const QString sql = "SELECT coalesce(MAX(SIFRA), 0) AS SIFRA FROM PARTNER " + where;
    if (!odpri_q(sql, q, QString())) throw SyncSqlError(QStringLiteral("Ne morem prebrati: ") + sql);
    const qint64 highest = q->eof() ? 0 : q->field(0).as_integer();
    const qint64 candidate = highest != 0 ? highest + 1 : std::max<qint64>(from, qint64(m) + 1);
    if (candidate >= kNoPartnerCode) return kNoPartnerCode;
    std::unique_ptr<db::Query> taken;
    // A last look in case the code was taken after the first query. A taken code gives
    // kNoPartnerCode; no further number is tried.
    if (!odpri_q("SELECT COUNT(*) FROM PARTNER WHERE SIFRA = " + QString::number(candidate), taken, QString()))
        throw SyncSqlError(QStringLiteral("Ne morem prebrati tabele PARTNER."));
    return taken->field(0).as_integer() > 0 ? kNoPartnerCode : static_cast<int>(candidate);
}

namespace {

// The columns the change log reads before and after a partner is written. A column added to the
// written values must be added here too, or its change would not be read for the log.
const QString kPartnerColumns = QStringLiteral(
    "SIFRA, SYNC_HASH, SYNC_HASH_DATE,NAZIV, NAZIV2, NASLOV, POSTA, DAVCNA, IDENT, ZIRO_RACUN, DAVCNI_ZAVEZANEC, "
    "DRZAVA, MATICNA, SEKTOR");

// The columns of the local PARTNER rows, found once for the whole step (-1: absent).
struct PartnerFields {
    explicit PartnerFields(const db::Dataset& d)
        : code(d.field_index(QStringLiteral("SIFRA"))),
          hash(d.field_index(QStringLiteral("SYNC_HASH"))),
          hash_date(d.field_index(QStringLiteral("SYNC_HASH_DATE"))),
          name(d.field_index(QStringLiteral("NAZIV"))),
          name2(d.field_index(QStringLiteral("NAZIV2"))),
          street(d.field_index(QStringLiteral("NASLOV"))),
          post(d.field_index(QStringLiteral("POSTA"))),
          register_no(d.field_index(QStringLiteral("MATICNA"))),
          tax_no(d.field_index(QStringLiteral("DAVCNA"))),
          ident(d.field_index(QStringLiteral("IDENT"))),
          account(d.field_index(QStringLiteral("ZIRO_RACUN"))),
          taxable(d.field_index(QStringLiteral("DAVCNI_ZAVEZANEC"))),
          country(d.field_index(QStringLiteral("DRZAVA"))),
          sector(d.field_index(QStringLiteral("SEKTOR"))) {}
    int code, hash, hash_date, name, name2, street, post, register_no, tax_no, ident, account, taxable, country,
        sector;
};

// The code is passed separately because it can differ from the row's own: a partner just given a
// new code still has the old one in the dataset read at the start.
TPartnerSyncList partner_from_local(db::Dataset& l, const PartnerFields& f, int code) {
    TPartnerSyncList r;
    r.Sifra = code;
    r.Naziv = text_at(l, f.name);
    r.Naziv2 = text_at(l, f.name2);
    r.Naslov = text_at(l, f.street);
    r.Posta = text_at(l, f.post);
    r.Maticna = text_at(l, f.register_no);
    r.Davcna = text_at(l, f.tax_no);
    r.Ident = text_at(l, f.ident);
    r.Trr = text_at(l, f.account);
    r.DavcniZavezanec = int_at(l, f.taxable);
    r.Drzava = int_at(l, f.country);
    r.Sektor = text_at(l, f.sector);
    return r;
}

// Sets the name to itself: the data stays the same, yet the database carries out an update of the
// row, so update triggers on the table would run. It does not pass through write_change and so
// leaves no change-log rows.
void touch_partner(int code) {
    run_sql(QStringLiteral("UPDATE PARTNER SET NAZIV = NAZIV WHERE SIFRA = :SIFRA"), {{"SIFRA", code}});
}

}  // namespace

// False means that a renewed login failed and the step stopped halfway: local writes already made
// stay, and waiting rows are not sent. True covers a finished step and also a cloud that reports
// no partner list.
bool sync_partners(SyncRun& run) {
    run.set_progress_text(QStringLiteral("Sinhronizacija partnerjev"));
    LocalTable& t = run.partner;
    require_hash_columns(t, QStringLiteral("PARTNER"));
    bool exists = true;
    const std::vector<TPartnerSyncInfo> info = run.client->PartnerSyncGetPartnerSyncInfo(exists);
    if (!exists) return true;
    const QHash<QString, int> positions = info_positions(info);
    const PartnerFields fields(*t.rows);

    std::vector<QString> request;
    for (const TPartnerSyncInfo& e : info) {
        const QString code = code_of(e);
        // Partners unknown here or with another hash are requested, as in run_step, but through
        // the positions found once.
        if (t.find(code) && text_at(*t.rows, fields.hash) == e.Hash.trimmed()) continue;
        request.push_back(code);
    }
    if (!renew_sync_login_if_stale(run)) return false;
    const std::vector<TPartnerSyncList> rows =
        request.empty() ? std::vector<TPartnerSyncList>() : run.client->PartnerSyncGetPartnerSyncData(int_codes(request));
    const std::vector<int> entry = match_rows(rows, request, positions);

    // Widths of the texts written locally: the list's, narrower when the column is (0: any).
    const int name_width = width_of(t, "NAZIV", 40), name2_width = width_of(t, "NAZIV2", 40),
              street_width = width_of(t, "NASLOV", 30), post_width = width_of(t, "POSTA", 30),
              register_width = width_of(t, "MATICNA", 0), tax_width = width_of(t, "DAVCNA", 0),
              ident_width = width_of(t, "IDENT", 0), account_width = width_of(t, "ZIRO_RACUN", 0),
              sector_width = width_of(t, "SEKTOR", 0);
    // Name and address texts have their letters repaired; most other texts are only converted and
    // cut. The same list serves inserts and changes, with two differences in the bank account and
    // the sector.
    const auto values = [&](const TPartnerSyncList& r, bool insert) {
        SqlParams p = {{"NAZIV", cloud_text_for_database(r.Naziv, name_width)},
                       {"NAZIV2", cloud_text_for_database(r.Naziv2, name2_width)},
                       {"NASLOV", cloud_text_for_database(r.Naslov, street_width)},
                       {"POSTA", cloud_text_for_database(r.Posta, post_width)}};
        // Texts taken as they are: only what the column cannot hold is changed.
        const auto plain = [](const QString& text, int width) {
            // Width 0 stands for no limit, so the text's own length is passed as the cut.
            return from_win1250(to_win1250(text)).left(width > 0 ? width : text.size());
        };
        p.push_back({"MATICNA", plain(r.Maticna, register_width)});
        p.push_back({"DAVCNA", plain(r.Davcna, tax_width)});
        p.push_back({"IDENT", plain(r.Ident, ident_width)});
        p.push_back({"ZIRO_RACUN", insert ? plain(r.Trr, account_width) : cloud_text_for_database(r.Trr, account_width)});
        p.push_back({"DAVCNI_ZAVEZANEC", r.DavcniZavezanec});
        p.push_back({"DRZAVA", r.Drzava});
        // An empty sector from the cloud leaves the local one in place on a change; a new row gets
        // the column in either case.
        if (insert || !r.Sektor.isEmpty()) p.push_back({"SEKTOR", plain(r.Sektor, sector_width)});
        return p;
    };

    PendingRows<TPartnerSyncList> pending(
        [&](const std::vector<TPartnerSyncList>& batch) { run.client->PartnerSyncMergePartnerData(batch); });
    const QString label = QStringLiteral("Partner");
    for (std::size_t n = 0; n < rows.size(); ++n) {
        // Cheap for most rows, since it returns at once while the login is fresh. It comes before
        // the row's work, so a batch sent by pending.add goes out under a login just checked.
        if (!renew_sync_login_if_stale(run)) return false;
        run.step_progress(static_cast<int>(n), static_cast<int>(rows.size()) - 1);
        const TPartnerSyncList& r = rows[n];
        const TPartnerSyncInfo& e = info[static_cast<std::size_t>(entry[n])];
        const QDateTime cloud_date = e.HashDate;  // partners: no zone shift
        const CloudChangeRecord record = change_record(r, cloud_date);
        // Judged after conversion and trimming, so a name made of spaces counts as none.
        const bool has_name = !cloud_text_for_database(r.Naziv, 40).trimmed().isEmpty();
        const QString code = QString::number(r.Sifra);
        if (t.find(code)) {
            db::Dataset& l = *t.rows;
            if (text_at(l, fields.hash) == e.Hash.trimmed()) continue;
            if (cloud_is_later(cloud_date, date_at(l, fields.hash_date))) {
                // A cloud partner without a name never overwrites the local one.
                if (!has_name) continue;
                write_change(run, QStringLiteral("PARTNER"), kPartnerColumns, code, 2, true,
                             [&] { write_row(QStringLiteral("PARTNER"), values(r, false), r.Sifra, false); });
                // The hashes differ, yet no change row came out when this returns false: nothing
                // the report shows has changed, and the partner is touched instead.
                if (!add_change_rows(*run.local_changes, run.local_side(), label, 0, &record, &l, kChange))
                    touch_partner(r.Sifra);
            } else if (text_at(l, fields.name).isEmpty()) {
                // Never sent without a name, so not reported as sent; the rows only tell
                // whether the change shows at all (else the partner is touched).
                const std::unique_ptr<memdata::MemDataset> unsent = create_change_table();
                if (!add_change_rows(*unsent, cloud_side_label(), label, 0, &record, &l, kChange))
                    touch_partner(r.Sifra);
            } else {
                // Unlike in run_step the change rows come first, because their outcome decides
                // whether the partner is sent or only touched.
                if (!add_change_rows(*run.cloud_changes, cloud_side_label(), label, 0, &record, &l, kChange))
                    touch_partner(r.Sifra);
                else
                    pending.add(partner_from_local(l, fields, r.Sifra));
            }
        } else if (has_name) {
            // A cloud partner that is unknown here and has no name is passed over without a report
            // row.
            write_change(run, QStringLiteral("PARTNER"), kPartnerColumns, code, 1, true,
                         [&] { write_row(QStringLiteral("PARTNER"), values(r, true), r.Sifra, true); });
            add_change_rows(*run.local_changes, run.local_side(), label, 0, &record, nullptr, kInsert);
        }
    }

    db::Dataset& local = *t.rows;
    const int count = local.record_count();
    for (local.first(); !local.eof(); local.next()) {
        run.step_progress(local.rec_no(), count);
        const qint64 code = local.field(fields.code).as_integer();
        // The number is printed plainly to match the keys of the info list. Local partners without
        // a name stay local.
        if (positions.contains(QString::number(code)) || text_at(local, fields.name).isEmpty()) continue;
        if (!renew_sync_login_if_stale(run)) return false;
        if (code >= kNoPartnerCode) {
            // Asked anew for each such partner, so that a code stored for the one before it is
            // taken into account.
            const int new_code = next_free_partner_code(info);
            if (new_code < 1 || new_code >= kNoPartnerCode) continue;
            // The local code is changed before anything is sent, so the cloud receives a code the
            // partner already has here. If no code was found or the change fails, the partner is
            // neither reported nor sent in this run.
            if (!code_change_single_ok(QStringLiteral("Spr. šifre partnerja"), QStringLiteral("PARTNER"),
                                       QStringLiteral("SIFRA"), QString::number(code), QString::number(new_code), false,
                                       2, false, QString(), QStringLiteral("NAZIV")))
                continue;
            // The dataset still shows the old code, so the new one is given explicitly to both the
            // report and the row sent. A partner with code 100000005 that received 521 goes out as
            // 521.
            add_change_rows(*run.cloud_changes, cloud_side_label(), label, new_code, nullptr, &local, kInsert);
            pending.add(partner_from_local(local, fields, new_code));
        } else {
            add_change_rows(*run.cloud_changes, cloud_side_label(), label, 0, nullptr, &local, kInsert);
            pending.add(partner_from_local(local, fields, static_cast<int>(code)));
        }
    }
    // The walk over the local rows can take long, so the login is checked once more before the
    // last batch leaves.
    if (!renew_sync_login_if_stale(run)) return false;
    pending.flush();
    return true;
}

}  // namespace zeter::cloud
