/*
 * Turns alternating name/value pairs into INSERT and UPDATE statements and hands them to
 * execute_sql. A table's definition is sought in the caller's set, then in the program's; an
 * insert can also fall back to one built from the RDB$ system tables and kept in the shared
 * scratch definitions. Each value goes through convert_value, which fits it to the field's type
 * letter, and then render, which yields SQL text or drops the field. The combined insert-or-update
 * first probes with a SELECT, then takes one of the two paths.
 */
#include "core/db/engine_messages.h"
#include "core/sql/record_writer.h"

#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/number_text.h"
#include "core/text/sql_literals.h"
#include "core/text/variant_values.h"
#include "core/ui/message_marks.h"
#include "core/ui/messages.h"

#include <memory>
#include <optional>
#include <vector>

namespace zeter {

namespace {

// The caller's definitions win over the program's when both list the table. The name is handed on
// as it stands, so callers upper-case it first. Null means that neither set knows the table.
const trec_datoteka* find_defined(const QString& table, const TDatoteke* defs) {
    if (defs)
        if (const trec_datoteka* t = defs->find(table)) return t;
    const TDatoteke* program = table_definitions();
    // When the caller passed the program's own set, it has just been searched without a hit, so a
    // second search is skipped.
    return program && program != defs ? program->find(table) : nullptr;
}

// Both table and database must match, because the same table name can have other columns in
// another database. The table name is compared with case, the database name without. The pointer
// leads into the shared scratch list, not to a copy.
const trec_datoteka* find_scratch(const QString& table, const QString& database_name) {
    for (const trec_datoteka& t : scratch_table_definitions().tabele)
        if (t.ime == table && t.ime_baze.compare(database_name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// The system tables store names padded with blanks on the right; with the padding left on, a field
// name would never equal the name given in a pair.
QString trimmed_right(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace()) --n;
    return s.left(n);
}

// The field type letter of a Firebird column. Scaled integers (NUMERIC, DECIMAL) are
// floats: read as integers they would lose their decimals.
QString field_definition(int type, int scale, int length, int sub_type, const QString& name, const QString& domain) {
    switch (type) {
    case 7:
    case 8:
    case 9:
    // The scale decides: type 8 with scale -2 becomes "NAME:R", with scale 0 "NAME:I".
    case 16: return name + (scale < 0 ? ":R" : ":I");
    case 10:
    case 27: return name + ":R";
    case 12:
    // The column type alone does not settle the letter here: a column declared through the MJ_TIME
    // domain counts as a time, any other as a date.
    case 35: return name + (domain == QLatin1String("MJ_TIME") ? ":T" : ":D");
    case 13: return name + ":T";
    case 14: return name + ":C" + QString::number(length);
    case 37: return name + ":V" + QString::number(length);
    // The choice matters for writing: an M field is written as quoted text, while an L field is
    // left out of every statement.
    case 261: return name + (sub_type != 0 ? ":M" : ":L");
    // An empty result tells the caller that the type is unknown; it reports the column and goes on
    // without it.
    default: return {};
    }
}

// Builds entries such as "NAZIV:C40" in column order, registers them under the table and database
// name, and returns the registered definition. Null when the query cannot be opened, the engine
// fails while reading, or no column is usable.
const trec_datoteka* read_metadata_definition(const QString& table, const QString& database_name) {
    // The character length is preferred because the field length counts bytes, which is more than
    // the characters that fit when a character set uses several bytes for one.
    const QString sql =
        "select RF.RDB$FIELD_NAME AS FN,  RF.RDB$FIELD_SOURCE AS FS, F.RDB$FIELD_TYPE AS FT, "
        "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) AS FL,  F.RDB$FIELD_SUB_TYPE AS FST, "
        "F.RDB$FIELD_SCALE AS FSC  from RDB$RELATION_FIELDS RF  left join RDB$FIELDS F ON F.RDB$FIELD_NAME = "
        "RF.RDB$FIELD_SOURCE  where RF.RDB$RELATION_NAME=" +
        sql_quote(table) + " order by RF.RDB$FIELD_POSITION";
    std::unique_ptr<db::Query> q;
    if (!odpri_q(sql, q, database_name)) return nullptr;
    QStringList fields;
    try {
        for (q->first(); !q->eof(); q->next()) {
            const QString fn = trimmed_right(q->field(QStringLiteral("FN")).as_string());
            const QString fs = trimmed_right(q->field(QStringLiteral("FS")).as_string());
            const int ft = static_cast<int>(q->field(QStringLiteral("FT")).as_integer());
            const QString def = field_definition(ft, static_cast<int>(q->field(QStringLiteral("FSC")).as_integer()),
                                                 static_cast<int>(q->field(QStringLiteral("FL")).as_integer()),
                                                 static_cast<int>(q->field(QStringLiteral("FST")).as_integer()), fn, fs);
            if (def.isEmpty()) {
                show_error("Nepoznan tip polja (" + QString::number(ft) + ")" + kCrLf + "Ime polja: " + fn + kCrLf +
                           "Definiran kot: " + fs);
                // The other columns are still registered; a pair that names the dropped one later
                // is refused as an unknown field.
                continue;
            }
            fields << def;
        }
    } catch (const db::DbException& e) {
        // Columns read before the failure are discarded, so a partial definition is never
        // registered.
        show_error(db::engine_error_text(e.message()));
        return nullptr;
    }
    if (fields.isEmpty()) return nullptr;
    scratch_table_definitions().dodaj(table, false, fields, {}, {}, {}, database_name);
    return find_scratch(table, database_name);
}

// A value converted by its field's letter; `error` set when it cannot be.
struct FieldValue {
    // Stays an invalid variant when error is set or when the letter has no conversion.
    QVariant value;
    // Holds only the reason; render puts the caller's prefix and the field name in front.
    QString error;
};

// Shows no message itself: the error travels with the value until render. Both callers convert all
// pairs before rendering, so an unknown field name stops the statement before any value is
// reported.
FieldValue convert_value(const trec_polje& f, const QVariant& v) {
    switch (f.tip.unicode()) {
    case 'A':
    case 'B':
    case 'I': {
        const std::optional<qint64> n = variant_int64(v);
        if (!n) return {QVariant(), "Vrednost \"" + variant_text(v) + "\" ni celo število"};
        return {*n, {}};
    }
    case 'C':
    case 'V': {
        QString t = variant_text(v);
        // Longer text is cut without a message: "ABCDEF" in a field of length 4 becomes "ABCD". A
        // length of 0 means no limit.
        if (f.dolzina > 0) t = t.left(f.dolzina);
        return {t, {}};
    }
    case 'D':
    case 'T': return {v, {}};  // dates must come as text: checked when written
    case 'M': return {variant_text(v), {}};
    // Passed on unchecked; render tests whether it is a number.
    case 'R': return {v, {}};
    default: return {QVariant(), {}};
    }
}

// A float column: 8 decimals, at most 20 characters, cut only among the decimals.
QString float_text(double x) {
    QString s = write_fixed(x, 0, 8).trimmed();
    if (s.size() > 20) {
        const int point = static_cast<int>(s.indexOf(u'.'));
        // For 12345678901234.5 the text has 23 characters and is cut to 12345678901234.50000. With
        // 20 or more characters before the point the whole integer part stays, since cutting there
        // would change the magnitude.
        s = point >= 20 ? s.left(point) : s.left(20);
        // With 19 characters before the point, the cut at 20 leaves the point last, so it is
        // removed.
        if (s.endsWith(u'.')) s.chop(1);
    }
    return s;
}

// Skip drops only the one column, whether on purpose or after an error; the callers still write
// the remaining fields.
enum class Render { Value, Skip };

// The SQL text of one field, or Skip (with a message where the field is wrong).
Render render(const trec_polje& f, const FieldValue& fv, const QString& who, QString& out) {
    if (!fv.error.isEmpty()) {
        show_error(who + f.ime + "  -> " + fv.error);
        return Render::Skip;
    }
    const QVariant& v = fv.value;
    // Tested before the type letter, because in a text field the marker would otherwise be quoted
    // and stored as data.
    if (v.typeId() == QMetaType::QString && v.toString() == absent_value_marker()) return Render::Skip;
    switch (f.tip.unicode()) {
    case 'B':
    case 'I': out = QString::number(v.toLongLong()); return Render::Value;
    case 'C':
    case 'M':
    case 'V': out = sql_quote(v.toString()); return Render::Value;
    case 'D':
    case 'T': {
        // A date or number variant is refused, not formatted.
        if (v.typeId() != QMetaType::QString) {
            show_error(QStringLiteral("Pri datumu mora biti podatek v STRING formatu!"));
            return Render::Skip;
        }
        const QString t = v.toString().trimmed();
        // Drops the first and last character, normally the quotes, and looks at what is left: "'
        // '" leaves a blank and is skipped, so an update keeps the old date. The word NULL leaves
        // "UL" and goes on to the next step.
        if (t.mid(1, t.size() - 2).trimmed().isEmpty()) return Render::Skip;
        // Dates come as SQL date literals; anything else is quoted, so that no text
        // that is not a literal reaches the statement.
        out = t.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? QStringLiteral("NULL") : sql_quote(t);
        return Render::Value;
    }
    case 'R': {
        const std::optional<double> d = variant_double(v);
        if (!d) {
            show_error(who + f.ime + "  -> Vrednost \"" + variant_text(v) + "\" ni število");
            return Render::Skip;
        }
        out = float_text(*d);
        return Render::Value;
    }
    default: return Render::Skip;  // A, L, N
    }
}

// Accepts a bare condition or a full clause: "ID = 5" becomes " where ID = 5", while "where ID =
// 5" comes back unchanged.
QString with_where(const QString& where) {
    return where.toUpper().contains(QLatin1String("WHERE")) ? where : " where " + where.trimmed();
}

}  // namespace

QString absent_value_marker() { return QString(2, QChar(0x02D9)); }

bool check_partner_code_length(const QVariantList& pairs) {
    qint64 code = 0;
    QString name;
    for (int i = 0; i < pairs.size(); ++i) {
        const QString text = variant_text(pairs[i]);
        if (text == QLatin1String("SIFRA") && i + 1 < pairs.size()) {
            code = static_cast<qint32>(variant_int64(pairs[i + 1]).value_or(0));
        } else if (text == QLatin1String("NAZIV") && i + 1 < pairs.size()) {
            name = variant_text(pairs[i + 1]);
            break;
        }
    }
    // The largest code that passes is 99999999; 100000000 is refused. A code that is missing or
    // not a number counts as 0 and passes.
    if (code > 99999999) {
        show_error(QStringLiteral("Dolžina šifre partnerja daljša od 8 mest: (") + QString::number(code) + ") " + name +
                   "- partner se ni dodal!");
        return false;
    }
    return true;
}

// Values are collected by the definition's field order, not by pair order, so a field named twice
// keeps its last value. An unknown field name cancels the whole insert, whereas a bad value only
// drops its column.
void dodaj_zapis(const QString& table_in, const QVariantList& pairs, int show_errors, int second_switch,
                 const QString& database_name, const TDatoteke* defs) {
    (void)second_switch;
    if (pairs.size() % 2 != 0) {
        show_error("Pri dodajanju v tabelo " + table_in + QStringLiteral(" mora biti sodo število parametrov!"));
        return;
    }
    const QString table = table_in.toUpper();
    if (current_company().RegKeyName == QLatin1String("TQV") && table == QLatin1String("PARTNER") &&
        !check_partner_code_length(pairs))
        return;

    const trec_datoteka* def = find_defined(table, defs);
    if (!def && is_sql_table_name(table) && table_exists(table, database_name)) {
        // The scratch list is asked first, so the system tables are read once per table and
        // database as long as that read succeeds.
        def = find_scratch(table, database_name);
        if (!def) def = read_metadata_definition(table, database_name);
    }
    if (!def) {
        show_error("Nepoznana tabela " + table + " !!!");
        return;
    }

    // One slot for each field of the definition, preset below and then overwritten by the pairs.
    std::vector<FieldValue> values(def->polje.size());
    for (std::size_t i = 0; i < def->polje.size(); ++i) {
        switch (def->polje[i].tip.unicode()) {
        case 'A':
        case 'B':
        case 'I': values[i].value = qint64(0); break;
        case 'C':
        case 'V': values[i].value = QString(); break;
        case 'R': values[i].value = 0.0; break;
        // Dates and memos, among others, start with the marker, so render leaves them out unless a
        // pair supplies a value.
        default: values[i].value = absent_value_marker(); break;
        }
    }
    for (int k = 0; k + 1 < pairs.size(); k += 2) {
        const QString name = variant_text(pairs[k]).toUpper();
        if (name.isEmpty()) continue;
        std::size_t i = 0;
        while (i < def->polje.size() && def->polje[i].ime != name) ++i;
        if (i == def->polje.size()) {
            show_error("Nepoznan FIELD " + name + " v tabeli " + table);
            return;
        }
        const QChar tip = def->polje[i].tip;
        // The pair is ignored and the preset marker stays, but a misspelt name has already been
        // refused above.
        if (tip == u'L' || tip == u'N') continue;
        values[i] = convert_value(def->polje[i], pairs[k + 1]);
    }

    QStringList columns, texts;
    // Both lists grow together, which keeps each value at the position of its column.
    for (std::size_t i = 0; i < def->polje.size(); ++i) {
        QString text;
        if (render(def->polje[i], values[i], QStringLiteral("Napaka v DODAJ_ZAPIS: "), text) == Render::Skip) continue;
        columns << def->polje[i].ime;
        texts << text;
    }
    execute_sql("INSERT INTO " + table + " (" + columns.join(u',') + ") VALUES (" + texts.join(u',') + ")",
                show_errors != 0, database_name, -1);
}

void dodaj_zapis_wrapper(const QString& table, const QVariantList& pairs, int show_errors, int second_switch,
                         const QString& database_name, const TDatoteke* defs) {
    dodaj_zapis(table, pairs, show_errors, second_switch, database_name, defs);
}

// Unlike the insert, this presets nothing: only fields named in the pairs are touched, in the
// order of the pairs.
void popravi_zapis(const QString& table_in, const QVariantList& pairs, const QString& where, int show_errors,
                   const QString& database_name, const TDatoteke* defs) {
    if (pairs.size() % 2 != 0) {
        show_error("Pri popravljanju tabele " + table_in + QStringLiteral(" mora biti sodo število parametrov!"));
        return;
    }
    const QString table = table_in.toUpper();
    const trec_datoteka* def = find_defined(table, defs);
    if (!def) {
        show_error("Nepoznana tabela " + table + " !!!");
        return;
    }
    std::vector<std::pair<const trec_polje*, FieldValue>> assignments;
    for (int k = 0; k + 1 < pairs.size(); k += 2) {
        const QString name = variant_text(pairs[k]).toUpper();
        if (name.isEmpty()) continue;
        const trec_polje* f = def->find_field(name);
        if (!f) {
            show_error("Nepoznan FIELD " + name + " v tabeli " + table);
            return;
        }
        // Such fields are known but not writable here, so their pairs are passed over without a
        // message.
        if (f->tip == u'A' || f->tip == u'L' || f->tip == u'N') continue;
        assignments.emplace_back(f, convert_value(*f, pairs[k + 1]));
    }
    QStringList set;
    for (const auto& [f, fv] : assignments) {
        QString text;
        if (render(*f, fv, QStringLiteral("Napaka v POPRAVI_ZAPIS: "), text) == Render::Skip) continue;
        set << f->ime + " = " + text;
    }
    if (set.isEmpty()) return;  // nothing to change
    execute_sql("UPDATE " + table + " SET " + set.join(QStringLiteral(", ")) + " " + with_where(where),
                show_errors != 0, database_name, -1);
}

void insert_or_update_record(const QString& table_in, const QVariantList& pairs, const QString& where_in,
                             int show_errors, const QString& database_name, const TDatoteke* defs) {
    if (pairs.isEmpty()) {
        show_error("Pri popravljanju tabele " + table_in + " polja niso definirana!");
        return;
    }
    if (where_in.trimmed().isEmpty()) {
        dodaj_zapis(table_in, pairs, show_errors, 0, database_name, defs);
        return;
    }
    const QString table = table_in.toUpper();
    // The first pair's name doubles as the column the probe selects, so it must exist in the
    // table.
    const QString first = variant_text(pairs[0]).toUpper();
    // The names go into the probing query as they stand: only known ones do.
    if (!is_sql_table_name(table) || !table_exists(table, database_name)) {
        show_error("Nepoznana tabela " + table + " !!!");
        return;
    }
    bool field_known = false;
    // A lookup that throws leaves field_known false and ends like an unknown field, before
    // anything is written.
    try {
        field_known = is_sql_identifier(first) && field_exists(first, table, database_name);
    } catch (const db::DbException&) {
    }
    if (!field_known) {
        show_error("Nepoznan FIELD " + first + " v tabeli " + table);
        return;
    }
    // Needed here for the probe; popravi_zapis applies with_where again, which changes nothing
    // once the word is present.
    const QString where = with_where(where_in);
    bool found = false;
    {
        // The inner block destroys the probing query before the update or insert runs.
        std::unique_ptr<db::Query> q;
        if (!odpri_q("select " + first + " from " + table + " " + where, q, database_name)) return;
        try {
            found = !q->is_empty();
        } catch (const db::DbException&) {
            // A failed probe must not count as "no row found", or a second copy of an existing row
            // could be inserted.
            return;
        }
    }
    if (found)
        popravi_zapis(table, pairs, where, show_errors, database_name, defs);
    else
        dodaj_zapis(table, pairs, show_errors, 0, database_name, defs);
}

}  // namespace zeter
