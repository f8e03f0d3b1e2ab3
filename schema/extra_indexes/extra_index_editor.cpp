/*
 * Holds one table's indexes in memory while they are edited and writes the extra ones back as a
 * whole. load fills own_, extra_ and columns_ and marks the stored extra rows with STATUS 2;
 * check_new, add and remove then work on memory alone. A successful load must be followed by
 * either confirm, which replaces the marked rows and rebuilds the indexes, or cancel, which sets
 * them back to STATUS 1. Stored rows are selected by table and program together, so those of
 * another program stay untouched.
 */
#include "schema/extra_indexes/extra_index_editor.h"

#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"
#include "schema/create_tables.h"

#include <QDateTime>

#include <algorithm>
#include <memory>

namespace zeter {

namespace {

// The insert in confirm spells out POLJE1 to POLJE7, so this number cannot change without that
// statement and the table.
constexpr int kFieldCount = 7;

// Null means that the query failed. A query without rows is still returned, so load can tell an
// empty table from an error.
std::unique_ptr<db::Query> open_silently(const QString& sql, const QStringList& params, const QString& connection) {
    std::unique_ptr<db::Query> q;
    if (!odpri_q_param(sql, q, params, connection)) return nullptr;
    return q;
}

QStringList upper_fields(QStringList fields) {
    for (QString& f : fields) f = f.toUpper();
    return fields;
}

}  // namespace

// With a fixed length and trimmed entries, two indexes can be compared as whole lists. {" A ",
// "B"} becomes A, B and five empty entries; anything after the seventh is dropped.
QStringList seven_fields(const QStringList& fields) {
    QStringList out;
    for (int i = 0; i < kFieldCount; ++i) out << (i < fields.size() ? fields.at(i).trimmed() : QString());
    return out;
}

// defs is kept by reference and must outlive the editor. The table name is upper-cased because the
// catalogue queries compare it exactly.
ExtraIndexEditor::ExtraIndexEditor(TDatoteke& defs, const QString& connection, const QString& table)
    : defs_(defs), connection_(connection), table_(table.trimmed().toUpper()), program_(defs.ime_programa) {}

// Starts from empty lists, so it may be called again. The stored rows are marked last, after all
// three reads have succeeded: a false result leaves the database as it was.
bool ExtraIndexEditor::load() {
    own_.clear();
    extra_.clear();
    columns_.clear();
    zap_st_ = 0;
    const QStringList by_table{QStringLiteral("T"), table_};
    // Returns one row per index column, ordered by index and then by position, with the index's
    // properties repeated on each row.
    auto q = open_silently(
        QStringLiteral("select trim(I.RDB$INDEX_NAME), coalesce(I.RDB$UNIQUE_FLAG, 0), coalesce(I.RDB$INDEX_TYPE, 0), "
                       "(select count(*) from RDB$RELATION_CONSTRAINTS C where C.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                       "and C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'), trim(S.RDB$FIELD_NAME) "
                       "from RDB$INDICES I left join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                       "where I.RDB$RELATION_NAME = :T order by I.RDB$INDEX_ID, S.RDB$FIELD_POSITION"),
        by_table, connection_);
    if (!q) return false;
    for (q->first(); !q->eof(); q->next()) {
        const QString name = q->field(0).as_string();
        // A new name starts a new index; further rows with the same name only add a column. This
        // relies on the query keeping the columns of one index together.
        if (own_.empty() || own_.back().name != name) {
            // Extra indexes are numbered from 101: only the definitions' own are shown.
            bool number_ok = false;
            // For a table KUPCI, KUPCI101 gives 101 and is an extra index, while KUPCI3 gives 3
            // and is an own one. KUPCI_A has no number and RDB$PRIMARY5 does not start with the
            // table name, so both count as own.
            const int number = name.mid(table_.size()).toInt(&number_ok);
            const bool own = !name.startsWith(table_) || !number_ok || number < 100;
            ExtraIndexRow r;
            r.name = name;
            // An extra index cannot be skipped at once, since its remaining columns still arrive
            // and are added to own_.back(). It is marked with -1 and removed after the loop.
            r.zs = own ? static_cast<int>(own_.size()) + 1 : -1;
            const bool unique = q->field(1).as_integer() == 1, descending = q->field(2).as_integer() == 1;
            const bool primary = q->field(3).as_integer() > 0;
            r.sortiranje = descending && !unique ? 1 : 0;
            // The index behind the primary key is unique too, but is left unmarked.
            r.kljuc = unique && !descending && !primary;
            own_.push_back(r);
        }
        own_.back().fields << q->field(4).as_string();
    }
    std::erase_if(own_, [](const ExtraIndexRow& r) { return r.zs < 0; });
    // Padding has to wait until all columns are collected; done earlier, later columns would land
    // behind the empty entries.
    for (ExtraIndexRow& r : own_) r.fields = seven_fields(r.fields);

    auto cols = open_silently(QStringLiteral("select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS "
                                             "where RDB$RELATION_NAME = :T order by RDB$FIELD_POSITION"),
                              by_table, connection_);
    if (!cols) return false;
    for (cols->first(); !cols->eof(); cols->next()) columns_ << cols->field(0).as_string();

    auto rows = open_silently(QStringLiteral("SELECT * FROM DODATNI_INDEKSI WHERE IME_TABELE = :T AND "
                                             "IME_PROGRAMA = :P AND STATUS = 1 ORDER BY ZS"),
                              {QStringLiteral("T"), table_, QStringLiteral("P"), program_}, connection_);
    if (!rows) return false;
    for (rows->first(); !rows->eof(); rows->next()) {
        ExtraIndexRow r;
        // Rows are renumbered from 1 in stored order, which closes gaps left by earlier removals.
        // zap_st_ stays at the last number for add to continue from.
        r.zs = ++zap_st_;
        for (int i = 1; i <= kFieldCount; ++i) r.fields << rows->field("POLJE" + QString::number(i)).as_string().trimmed();
        r.sortiranje = static_cast<int>(rows->field(QStringLiteral("SORTIRANJE")).as_integer());
        r.opis = rows->field(QStringLiteral("OPIS")).as_string();
        extra_.push_back(r);
    }
    if (!extra_.empty())
        execute_sql_params(QStringLiteral("UPDATE DODATNI_INDEKSI SET STATUS = 2 WHERE IME_TABELE = :T AND IME_PROGRAMA = :P"),
                           {{QStringLiteral("T"), table_}, {QStringLiteral("P"), program_}}, connection_, false);
    return true;
}

// Column order and direction both count: A, B differs from B, A, and an ascending index from a
// descending one. The names must already be in upper case, as check_new passes them, because the
// comparison is exact.
bool ExtraIndexEditor::extra_index_exists(const QStringList& fields_in, int sortiranje) const {
    const QStringList fields = seven_fields(fields_in);
    auto same = [&](const ExtraIndexRow& r) { return r.fields == fields && r.sortiranje == sortiranje; };
    return std::any_of(own_.begin(), own_.end(), same) || std::any_of(extra_.begin(), extra_.end(), same);
}

// Reports the first problem found: no first column, a gap, an unknown column, then a duplicate.
// The duplicate test looks at own and extra indexes alike.
QString ExtraIndexEditor::check_new(const QStringList& fields_in, int sortiranje) const {
    const QStringList f = seven_fields(fields_in);
    if (f[0].isEmpty()) return QStringLiteral("Vnesi prvi index (Polje 1)!");
    static const char* const kOrdinals[] = {"drugi", "tretji", "četrti", "peti", "šesti"};
    // An empty entry is an error only if a later one is filled. For A, empty, B the loop stops at
    // i = 1 and asks for the second column, Polje 2. The seventh entry has none after it and needs
    // no test.
    for (int i = 1; i < kFieldCount - 1; ++i) {
        bool later = false;
        for (int j = i + 1; j < kFieldCount; ++j) later = later || !f[j].isEmpty();
        if (f[i].isEmpty() && later)
            return "Najprej vnesi " + QString::fromUtf8(kOrdinals[i - 1]) + " index (Polje " + QString::number(i + 1) + ")!";
    }
    // Names are typed in: each must be a column of the table.
    for (const QString& name : f)
        if (!name.isEmpty() && !columns_.contains(name.toUpper()))
            return "Polja " + name + " ni v tabeli " + table_ + "!";
    if (extra_index_exists(upper_fields(f), sortiranje)) return QStringLiteral("Indeks že obstaja!");
    return {};
}

// Does not check anything itself, so check_new must have accepted the same values. The row exists
// in memory only until confirm.
void ExtraIndexEditor::add(const QStringList& fields, int sortiranje, const QString& opis) {
    ExtraIndexRow r;
    r.zs = ++zap_st_;
    r.fields = upper_fields(seven_fields(fields));
    r.sortiranje = sortiranje;
    if (!opis.isEmpty())
        for (const QString& line : opis.split(u'\n')) r.opis += line.trimmed() + " \n";
    extra_.push_back(r);
}

// The numbers of the other rows stay as they are: after removing 2 from 1, 2, 3 the next added row
// gets 4. A row outside the list is ignored.
void ExtraIndexEditor::remove(int row) {
    if (row >= 0 && row < static_cast<int>(extra_.size())) extra_.erase(extra_.begin() + row);
}

bool ExtraIndexEditor::confirm() {
    const TPodatkiPodjetja& cc = current_company();
    // The new rows and the removal of the replaced ones are one transaction: a failure
    // keeps the stored rows as they were.
    db::Connection* connection = db::find_connection(connection_.isEmpty() ? default_connection_name() : connection_);
    QString why;
    if (!start_unit_transaction(connection, &why)) {
        show_error(why);
        return false;
    }
    // Rows an earlier confirmation stored before its rebuild failed are replaced too.
    bool ok = execute_sql_params(QStringLiteral("UPDATE DODATNI_INDEKSI SET STATUS = 2 WHERE IME_TABELE = :T AND "
                                                "IME_PROGRAMA = :P"),
                                 {{QStringLiteral("T"), table_}, {QStringLiteral("P"), program_}}, connection_);
    for (const ExtraIndexRow& r : extra_) {
        SqlParams p{{QStringLiteral("ZS"), r.zs},
                    {QStringLiteral("P"), program_},
                    {QStringLiteral("T"), table_}};
        for (int i = 0; i < kFieldCount; ++i) p.push_back({"POLJE" + QString::number(i + 1), r.fields.value(i)});
        p.push_back({QStringLiteral("SORTIRANJE"), r.sortiranje});
        p.push_back({QStringLiteral("OPIS"), r.opis});
        p.push_back({QStringLiteral("UPORABNIK"), cc.user});
        p.push_back({QStringLiteral("ID_UPORABNIK"), cc.user_id});
        p.push_back({QStringLiteral("POSTAJA"), station_name()});
        p.push_back({QStringLiteral("KDAJ"), QDateTime::currentDateTime()});
        // New rows go in with STATUS 1 while the old ones carry 2, which lets the DELETE below
        // tell them apart. The call stands before ok, so the remaining rows are still tried after
        // a failure; the rollback then undoes them all.
        ok = execute_sql_params(QStringLiteral("insert into DODATNI_INDEKSI (ZS, IME_PROGRAMA, IME_TABELE, POLJE1, POLJE2, "
                                               "POLJE3, POLJE4, POLJE5, POLJE6, POLJE7, SORTIRANJE, OPIS, UPORABNIK, "
                                               "ID_UPORABNIK, POSTAJA, KDAJ, STATUS) values (:ZS, :P, :T, :POLJE1, "
                                               ":POLJE2, :POLJE3, :POLJE4, :POLJE5, :POLJE6, :POLJE7, :SORTIRANJE, "
                                               ":OPIS, :UPORABNIK, :ID_UPORABNIK, :POSTAJA, :KDAJ, 1)"),
                                p, connection_) &&
             ok;
    }
    // Runs only if every insert succeeded, so the old rows are not deleted without their
    // replacements.
    ok = ok && execute_sql_params(QStringLiteral("DELETE FROM DODATNI_INDEKSI WHERE IME_TABELE = :T AND "
                                                 "IME_PROGRAMA = :P AND STATUS = 2"),
                                  {{QStringLiteral("T"), table_}, {QStringLiteral("P"), program_}}, connection_);
    if (!ok) {
        rollback_transaction(connection);
        return false;
    }
    if (!commit_transaction(connection)) return false;
    // The rebuild comes after the commit, so a failure here returns false with the new rows
    // already stored. Confirming again is possible, because the UPDATE above marks those rows as
    // old.
    if (defs_.find(table_)) ok = kreiraj_vse(defs_, table_, true, connection_, true).ok();
    return ok;
}

// Sets every row of this table and program back to STATUS 1, undoing the mark from load. Changes
// held in memory were never written and need no undoing.
void ExtraIndexEditor::cancel() {
    execute_sql_params(QStringLiteral("UPDATE DODATNI_INDEKSI SET STATUS = 1 WHERE IME_TABELE = :T AND IME_PROGRAMA = :P"),
                       {{QStringLiteral("T"), table_}, {QStringLiteral("P"), program_}}, connection_, false);
}

}  // namespace zeter
