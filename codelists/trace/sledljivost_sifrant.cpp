/*
 * Compares two snapshots of a code-list record and writes the differences to LOGDAT_SIFRANT. The
 * order is Init, a key (SetCode or ReadKey), ReadOldRecord, ReadNewRecord, LogChanges and Done.
 * Both snapshots pass through value_of, so fields are compared as texts with a type letter, and
 * write_code_change_log turns those texts back into typed parameters. The member code ties the
 * steps together: it selects the old record and is written into the log rows.
 */
#include "codelists/trace/sledljivost_sifrant.h"

#include "codelists/trace/revision_trail.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/paths/oracle_names.h"
#include "core/sql/activity_log.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "core/text/wall_clock.h"

#include <QDate>
#include <QDateTime>

namespace zeter {

namespace {

// The INSERT in write_code_change_log spells this name out again, so the two must change together.
const QString kLog = QStringLiteral("LOGDAT_SIFRANT");

// Missing table definitions count as yes, which leaves the trace switched on.
bool firebird() {
    const TDatoteke* defs = table_definitions();
    return !defs || defs->driver == u'I';
}

// The "after" side of a deletion, in the same form as value_of gives. A real field that already
// holds 0 therefore compares equal and gets no row.
QString empty_value(QChar letter) {
    switch (letter.unicode()) {
    case 'I': return QStringLiteral("0");
    case 'R': return sql_float(0);
    case 'D': return QStringLiteral("NULL");
    default: return {};
    }
}

// A date value's text ('DD.MM.YYYY' or NULL) back as a date.
QVariant date_of(const QString& text) {
    // Undoes the quoting of value_of: '05.03.2024' in quotes becomes that day, while NULL does not
    // parse and is bound as a null value.
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')) && t.size() >= 2) t = t.mid(1, t.size() - 2);
    const QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    return d.isValid() ? QVariant(wall_clock(d)) : QVariant();
}

// Accepts a decimal comma, so 12,5 is stored as 12.5. Empty or unreadable text is stored as 0.
QVariant real_of(const QString& text) {
    bool ok = false;
    const double x = normalise_decimal_text(text).toDouble(&ok);
    return ok ? x : 0.0;
}

// Only whole numbers are read: "42" gives 42, while "12.5" and an empty text give 0.
QVariant int_of(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// One blank, as an empty text literal stores it.
QString text_or_blank(const QString& t) { return t.isEmpty() ? QStringLiteral(" ") : t; }

}  // namespace

// True means "no error", not "a row was written": the checks that skip the row also return true,
// so the loop in LogChanges goes on after them.
bool write_code_change_log(int code_list_index, const QString& table, int operation, QChar type_letter,
                           const QString& field, const QString& code, const QString& old_value_in,
                           const QString& new_value_in, const QString& description, int code2,
                           const QString& connection_name, const QString& menu, const QString& user) {
    const TSifrant& registry = code_list_registry();
    // The index must belong to this very table. The schema prefix is removed and case is ignored
    // before the names are compared.
    if (code_list_index < 0 || code_list_index >= registry.count() ||
        registry.name(code_list_index).compare(strip_schema(table), Qt::CaseInsensitive) != 0)
        return true;
    const QChar letter = type_letter.toUpper();
    if (!QStringLiteral("ICDRM").contains(letter)) return true;
    QString connection = connection_name;
    // The shared connection given by name is turned into the empty name, so the existence check
    // and the insert treat both spellings as one connection and the cache holds one answer for it.
    if (db::Connection* shared = shared_connection(); shared && !connection.isEmpty() &&
                                                      shared->name().compare(connection, Qt::CaseInsensitive) == 0)
        connection.clear();
    if (!trace_table_exists(kLog, connection)) return true;

    const TPodatkiPodjetja& c = current_company();
    const Trec_sifrant& d = registry.descriptor(code_list_index);
    const QString old_value = old_value_in.trimmed(), new_value = new_value_in.trimmed();
    const QString opis = operation == 1 ? QStringLiteral("Novi-vnos")
                         : operation == 3 ? QStringLiteral("Brisanje")
                                          : QStringLiteral("Sprememba");
    // Without a description the title of the chosen menu is stored, cut to 50 characters like any
    // other text here.
    const QString opis2 = (description.isEmpty() ? c.izbran_menu_naziv : description).trimmed().left(50);
    const TDatoteke* defs = table_definitions();
    // Decides which key column carries the code: integer lists fill INT_SIFRA and leave a blank in
    // CHR_SIFRA, other lists store 0 and the text.
    const bool integer_code = d.tip_sifre == u'I';

    // Each value takes five columns in the order integer, text, date, real, memo, and only the one
    // matching the letter carries it. With letter R and "12,5" the parameters are 0, a blank,
    // null, 12.5 and a blank.
    const auto values = [letter](const QString& v, SqlParams& p) {
        p.push_back({{}, letter == u'I' ? int_of(v) : QVariant(0)});
        p.push_back({{}, letter == u'C' ? text_or_blank(v.left(80)) : QStringLiteral(" ")});
        p.push_back({{}, letter == u'D' ? date_of(v) : QVariant()});
        p.push_back({{}, letter == u'R' ? real_of(v) : QVariant(0.0)});
        p.push_back({{}, letter == u'M' ? text_or_blank(v) : QStringLiteral(" ")});
    };
    // Thirteen parameters here and five for each of the two values make the 23 placeholders of the
    // statement. The old value must be appended before the new one, as the columns are listed.
    SqlParams p{{{}, strip_schema(table).toUpper()},
                {{}, field.toUpper()},
                {{}, defs ? defs->ime_programa : QString()},
                {{}, user.isEmpty() ? c.user : user},
                {{}, c.user_id},
                {{}, trace_station()},
                {{}, operation},
                {{}, opis},
                {{}, menu.isEmpty() ? c.izbran_menu : menu},
                {{}, opis2},
                {{}, integer_code ? int_of(code.isEmpty() ? QStringLiteral("0") : code) : QVariant(0)},
                {{}, integer_code ? QStringLiteral(" ") : text_or_blank(code)},
                {{}, code2}};
    values(old_value, p);
    values(new_value, p);
    const QString sql =
        QStringLiteral("INSERT INTO LOGDAT_SIFRANT (IME_TABELE, IME_POLJA, IME_PROGRAMA, UPORABNIK, ID_UPORABNIK, "
                       "POSTAJA, OPRAVILO, OPIS, MENU, OPIS2, KDAJ, DATUM, INT_SIFRA, CHR_SIFRA, INT_SIFRA2,  "
                       "OLD_INT_VAL, OLD_CHR_VAL, OLD_DATE_VAL, OLD_REAL_VAL, OLD_MEMO_VAL,  NEW_INT_VAL, NEW_CHR_VAL, "
                       "NEW_DATE_VAL, NEW_REAL_VAL, NEW_MEMO_VAL) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, %1, %2, ?, ?, "
                       "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(sql_current_date(QStringLiteral("NOW")), sql_current_date(QStringLiteral("DATE")));
    // In the caller's open transaction, so that the change and its trace commit together.
    return execute_sql_params_joined(sql, p, connection, true, -1);
}

// The stored names are already upper case, so only the searched name is converted. The pointer
// refers into the snapshot and is no longer valid once that is replaced or grows.
const TSledljivostSifrant::FieldValue* TSledljivostSifrant::Snapshot::find(const QString& name) const {
    const QString upper = name.toUpper();
    for (const FieldValue& f : fields)
        if (f.name == upper) return &f;
    return nullptr;
}

// A field that leaves the switch without a letter is not traced, and LogChanges passes over it.
TSledljivostSifrant::FieldValue TSledljivostSifrant::value_of(const db::Dataset& dataset, int i) {
    FieldValue v;
    const db::FieldDef& def = dataset.field_def(i);
    v.name = def.name.toUpper();
    const db::Field f = dataset.field(i);
    switch (def.type) {
    case db::FieldType::Char:
    case db::FieldType::VarChar:
        v.letter = u'C';
        v.text = f.as_string().trimmed();
        break;
    case db::FieldType::Integer:
        // Leaves before the letter is set, so integer fields whose names begin with AUTO_ID or ID_
        // stay out of the log.
        if (v.name.startsWith(QLatin1String("AUTO_ID")) || v.name.startsWith(QLatin1String("ID_"))) break;
        v.letter = u'I';
        // Null gives an empty text and zero gives "0", so a change from null to 0 counts as a
        // difference.
        v.text = f.is_null() ? QString() : QString::number(f.as_integer());
        break;
    case db::FieldType::Float:
    case db::FieldType::Double:
        v.letter = u'R';
        v.text = sql_float(f.as_double());
        break;
    case db::FieldType::Date:
    case db::FieldType::Time:
    case db::FieldType::Timestamp: {
        // Dates are held as quoted day texts, which date_of reads back. The time part of a
        // timestamp is dropped, so 08:00 and 15:00 on the same day compare equal.
        v.letter = u'D';
        const QDateTime t = f.as_date_time();
        if (f.is_null())
            v.text = QStringLiteral("NULL");
        else if (def.type == db::FieldType::Time)
            v.text = QStringLiteral("'30.12.1899'");  // a time of day has no day of its own
        else
            v.text = t.isValid() ? QLatin1Char('\'') + t.date().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('\'')
                                 : QStringLiteral("NULL");
        break;
    }
    case db::FieldType::TextBlob:
        v.letter = u'M';
        // Memo text is kept with its outer blanks for the comparison, unlike the short texts
        // above, which are trimmed.
        v.text = f.as_string();
        break;
    default:
        break;  // small and big integers, numerics, Booleans and byte blobs are not traced
    }
    return v;
}

// Starts a new trace: snapshots, old codes and last values are cleared, so nothing of an earlier
// record is compared with this one. The member menu is not touched and keeps its value.
void TSledljivostSifrant::Init(const QString& table, const QString& code_, const QString& code2_, int index,
                               const QString& connection, const QString& user_) {
    table_name = strip_schema(table);
    code = code_;
    code2 = code2_;
    connection_name = connection;
    user = user_;
    const TSifrant& registry = code_list_registry();
    code_list_index = index;
    // A given index is used only when it is in range and its registered name is this table;
    // otherwise the list is looked up by name. If the result is still out of range, descriptor()
    // returns null and the trace does nothing.
    if (index < 0 || index >= registry.count())
        code_list_index = registry.IndexOf(table_name);
    else if (registry.name(index).compare(table_name, Qt::CaseInsensitive) != 0)
        code_list_index = registry.IndexOf(table);
    old_row = {};
    new_row = {};
    old_code.clear();
    old_code2.clear();
    last_old_value.clear();
    last_new_value.clear();
}

void TSledljivostSifrant::Init(const QString& table, const QString& connection, int abs_sifrant) {
    Init(table, {}, {}, abs_sifrant, connection, {});
}

const Trec_sifrant* TSledljivostSifrant::descriptor() const {
    if (code_list_index < 0 || code_list_index >= code_list_registry().count()) return nullptr;
    return &code_list_registry().descriptor(code_list_index);
}

// The gate for reading and logging: the table must be a registered list and the driver test must
// pass.
bool TSledljivostSifrant::active() const { return descriptor() && firebird(); }

void TSledljivostSifrant::ReadKey(db::Dataset& dataset) {
    const Trec_sifrant* d = descriptor();
    if (!d) return;
    // The list's own key field is used, or SIFRA when the descriptor names none. The same fallback
    // appears in ReadOldRecordByCode and LogChanges and must stay the same in all three.
    code = dataset.field(d->ime_sifra.isEmpty() ? QStringLiteral("SIFRA") : d->ime_sifra).as_string().trimmed();
    code2.clear();
}

// True means the query ran, even when it found no record. False means the trace is not active or
// the query could not be opened.
bool TSledljivostSifrant::ReadOldRecordByCode(const QString& key_field, const QString& code_) {
    old_row = {};
    if (!active()) return false;
    const Trec_sifrant* d = descriptor();
    QString key = key_field.trimmed();
    if (key.isEmpty()) key = d->ime_sifra.isEmpty() ? QStringLiteral("SIFRA") : d->ime_sifra;
    // A code given here replaces the trace's own code and is then used for the log rows too.
    if (!code_.trimmed().isEmpty()) code = code_.trimmed();
    if (code.trimmed().isEmpty() && d->tip_sifre == u'I') code = QStringLiteral("0");
    std::unique_ptr<db::Query> q;
    // Table and field names cannot be bound as parameters, so they are joined into the text; the
    // code itself is bound as KODA.
    if (!odpri_q_param(QStringLiteral("SELECT * FROM ") + table_name + QStringLiteral(" WHERE ") + key +
                           QStringLiteral(" = :KODA"),
                       q, {QStringLiteral("KODA"), code}, connection_name))
        return false;
    // Set before the end-of-data test on purpose: valid without fields means "looked and found
    // nothing", while not valid means the record was not read. LogChanges treats the two
    // differently.
    old_row.valid = true;
    if (q->eof()) return true;  // a new record: nothing to compare with
    for (int i = 0; i < q->field_count(); ++i) old_row.fields.push_back(value_of(*q, i));
    // Kept so that LogChanges can tell whether the key itself was edited.
    if (const FieldValue* k = old_row.find(key)) old_code = k->text;
    return true;
}

// The dataset is not used. The record comes from the table by the member code, so the code has to
// be set before this call.
void TSledljivostSifrant::ReadOldRecord(db::Dataset&) { ReadOldRecordByCode({}, {}); }

void TSledljivostSifrant::ReadNewRecord(db::Dataset& dataset) {
    new_row = {};
    if (!active() || !dataset.active() || !dataset.current_row()) return;
    // An empty code or "0" is taken as not yet known, as with a new record, and is read from the
    // row. A code already set stays, even if the row now holds another.
    if (code.isEmpty() || code == QLatin1String("0")) ReadKey(dataset);
    new_row.valid = true;
    for (int i = 0; i < dataset.field_count(); ++i) new_row.fields.push_back(value_of(dataset, i));
}

bool TSledljivostSifrant::LogChanges(int Kaj, bool PredPost, bool BrisiLogirajVse) {
    return LogChanges(Kaj, {}, {}, {}, PredPost, BrisiLogirajVse);
}

// Operation 1 is a new record, 2 a change and 3 a deletion; other numbers write nothing and return
// true. New records, and deletions without log_all, give one row with the name, while changes and
// full deletions go field by field.
bool TSledljivostSifrant::LogChanges(int operation, const QString& description, const QString& old_default,
                                     const QString& new_default, bool before_post, bool log_all) {
    (void)before_post;
    if (!active() || operation < 1 || operation > 3) return true;
    // A new record needs no old one: its name row takes the old default (a caller that
    // inserts without a dataset of the record before, as the synchronisation does).
    if (!old_row.valid && operation != 1) return true;
    last_old_value.clear();
    last_new_value.clear();
    const Trec_sifrant* d = descriptor();
    const QString key = (d->ime_sifra.isEmpty() ? QStringLiteral("SIFRA") : d->ime_sifra).toUpper();
    const auto write = [&](QChar letter, const QString& field, const QString& old_value, const QString& new_value) {
        return write_code_change_log(code_list_index, table_name, operation, letter, field, code, old_value, new_value,
                                     description, 0, connection_name, menu, user);
    };
    if (operation == 2 && !old_code.isEmpty()) {
        // The code itself was changed: its fields are not compared.
        const FieldValue* k = new_row.find(key);
        // The comparison ignores case. A missing new row also ends here, because it has no key
        // field to find.
        if (!k || k->text.compare(old_code, Qt::CaseInsensitive) != 0) return true;
    }
    if (operation == 1 || (operation == 3 && !log_all)) {
        const QString name = (d->ime_naziv.isEmpty() ? QStringLiteral("NAZIV") : d->ime_naziv).toUpper();
        const FieldValue* o = old_row.find(name);
        const FieldValue* n = new_row.find(name);
        // The defaults stand in only when the snapshot has no such field; a field that is there
        // but empty keeps its empty text.
        last_old_value = o ? o->text : old_default;
        last_new_value = n ? n->text : new_default;
        return write(u'C', name, last_old_value, last_new_value);
    }
    if (old_row.fields.empty()) return true;  // the record is gone
    // The old fields lead the comparison. If only NAZIV went from "Miza" to "Stol", one row is
    // written; a full deletion compares each traced field with its empty value.
    for (const FieldValue& o : old_row.fields) {
        if (o.letter.isNull()) continue;
        QString new_value;
        if (operation == 3) {
            new_value = empty_value(o.letter);
        } else {
            const FieldValue* n = new_row.find(o.name);
            // A field that is absent from the new row, or has another type there, cannot be
            // compared and is passed over.
            if (!n || n->letter != o.letter) continue;
            new_value = n->text;
        }
        if (o.text == new_value) continue;
        // The first failed insert stops the loop. Rows already written belong to the caller's open
        // transaction, so false lets the caller decide about them together with the change.
        if (!write(o.letter, o.name, o.text, new_value)) return false;
    }
    return true;
}

// Only the snapshots are released; the codes and the last old and new values can still be read
// afterwards.
void TSledljivostSifrant::Done() {
    old_row = {};
    new_row = {};
}

void install_code_list_trace() {
    // The factory makes a new object on each call, so traces do not share snapshots.
    set_sifrant_trace_factory([] { return std::make_unique<TSledljivostSifrant>(); });
}

}  // namespace zeter
