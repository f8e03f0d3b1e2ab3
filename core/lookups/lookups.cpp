/*
 * Answers small questions about coded data: the name behind a code or key, and whether a key or
 * document number is already in a table. A question becomes one SELECT built as text, so names are
 * checked and values are turned into literals first, and only the first row of the answer matters.
 * Name lookups fall back to their not-found result, so a failed query looks the same as a missing
 * row. The code-list lookups share the registry's descriptors and also change them: empty field
 * names are filled in there and stay filled for later calls.
 */
#include "core/lookups/lookups.h"

#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/paths/oracle_names.h"
#include "core/sql/conditions.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/sql/table_dataset.h"
#include "core/state/table_definitions.h"
#include "core/text/date_text.h"
#include "core/text/scaled_decimal.h"
#include "core/text/sql_literals.h"
#include "core/text/text_helpers.h"
#include "core/text/variant_values.h"
#include "core/ui/messages.h"

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace zeter {

namespace {

QString marks(bool on) { return on ? QStringLiteral("???") : QString(); }

// With width 4, "ABCDEF" becomes "ABCD" and "AB" is filled up to four characters; width 0 or less
// leaves the text alone.
QString widen(const QString& s, int width) { return width > 0 ? pad_right(s.left(width), width) : s; }

// The caller's database name wins; the definitions are asked only when it is empty, and the result
// stays empty when there are no definitions.
QString recorded_database(const QString& database_name, const QString& table) {
    if (!database_name.isEmpty()) return database_name;
    const TDatoteke* defs = table_definitions();
    return defs ? defs->tabela_ime_baze(table) : QString();
}

// Field and table names are joined into the SQL unquoted, so this has to pass before a statement
// is built from them. It stops at the first bad name, so the user sees one error box.
bool check_names(std::initializer_list<QString> fields, const QString& table) {
    if (!is_sql_table_name(table)) {
        show_error("Neveljavno ime tabele: " + table);
        return false;
    }
    for (const QString& f : fields)
        if (!is_sql_identifier(f)) {
            show_error("Neveljavno ime polja: " + f);
            return false;
        }
    return true;
}

// The first row's NAZIV, or nullopt when there is none or the query failed.
std::optional<QString> first_name(const std::unique_ptr<db::Query>& q) {
    // Reading can still throw after the query was opened; the error ends here as "no name", so
    // callers keep their marks.
    try {
        if (q->is_empty()) return std::nullopt;
        return q->field(QStringLiteral("NAZIV")).as_string();
    } catch (const db::DbException&) {
        return std::nullopt;
    }
}

// False means either no row or a query that could not be opened or read; callers cannot tell these
// apart.
bool has_rows(const QString& sql, const QString& database_name) {
    std::unique_ptr<db::Query> q;
    if (!odpri_q(sql, q, database_name)) return false;
    try {
        return !q->is_empty();
    } catch (const db::DbException&) {
        return false;
    }
}

bool is_integer_kind(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

// A key value as an SQL literal of its own kind: numbers as numbers, dates as dates,
// anything else quoted. A text longer than its column simply finds nothing.
QString value_literal(const QVariant& v) {
    // A comparison "= NULL" is never true in SQL, so a null key finds no row rather than rows
    // where the column is null.
    if (is_null_variant(v)) return QStringLiteral("NULL");
    if (const ScaledDecimal* x = scaled_decimal_of(v)) return x->text();  // a NUMERIC as stored
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // 17 significant digits are enough to give back the same double. Infinity and NaN have no
        // number literal, so they become NULL and match nothing.
        return std::isfinite(d) ? QString::number(d, 'g', 17) : QStringLiteral("NULL");
    }
    case QMetaType::QDate: return sql_date(encode_date(v.toDate()));
    case QMetaType::QDateTime: return sql_date_time(false, encode_date_time(v.toDateTime()));
    default: return sql_quote(variant_text(v));
    }
}

}  // namespace

QString code_list_name(const QString& code_list, const QVariant& code, int width, bool not_found_marks,
                       const QString& database_name, const QString& name_field_in, const QString& code_field_in,
                       bool remember_fields) {
    QString result = marks(not_found_marks);
    const QString table = strip_schema(code_list);
    const QString database = recorded_database(database_name, code_list);
    Trec_sifrant* d = find_code_list(table);
    if (!d) {
        show_error(QStringLiteral("Nepoznano ime šifranta ") + code_list);
        return widen(result, width);
    }
    const bool integer = d->tip_sifre == u'I';
    std::optional<qint64> number;
    if (integer) {
        number = variant_int64(code);
        // Code 0, or a value that is no integer, means "no code" and is answered without a query.
        if (!number || *number == 0) return result;
    } else if (variant_text(code).isEmpty()) {
        return result;
    }
    // The defaults are written into the shared descriptor, not into local copies, so
    // key_fields_of_code_list and later lookups of this list see them too.
    if (d->ime_sifra.isEmpty()) d->ime_sifra = QStringLiteral("SIFRA");
    if (d->ime_naziv.isEmpty()) d->ime_naziv = QStringLiteral("NAZIV");
    const QString name_field = name_field_in.isEmpty() ? d->ime_naziv : name_field_in;
    const QString code_field = code_field_in.isEmpty() ? d->ime_sifra : code_field_in;
    // Later lookups of this list that name no fields of their own will use these.
    if (remember_fields) {
        d->ime_sifra = code_field;
        d->ime_naziv = name_field;
    }
    if (!check_names({name_field, code_field}, table)) return widen(result, width);

    QString literal;
    if (integer) {
        literal = QString::number(*number);
    } else {
        QString text = variant_text(code);
        // The cut comes before the trim: with max_dolzina 3, "AB 7" is cut to "AB " and then
        // searched as "AB". Without a maximum the text is used as it is, spaces included.
        if (d->max_dolzina > 0) text = text.left(d->max_dolzina).trimmed();
        literal = sql_quote(text);
    }
    std::unique_ptr<db::Query> q;
    // The alias gives the column one fixed name, so first_name can read it whichever field was
    // chosen.
    if (odpri_q("SELECT " + name_field + " AS NAZIV FROM " + table + " WHERE " + code_field + "=" + literal, q,
                database))
        if (const std::optional<QString> name = first_name(q)) result = *name;
    return widen(result, width);
}

// Works on a plain table without the code-list registry, so the caller names both columns and the
// key type, and the table is checked in the database itself.
QString table_value_by_key(const QString& table, const QVariant& key, const QString& value_column,
                           const QString& key_column, bool not_found_marks, const QString& database_name,
                           const QString& key_type) {
    const QString result = marks(not_found_marks);
    if (is_null_variant(key)) return result;
    if (is_integer_kind(key) && key.toLongLong() == 0) return result;
    if (key.typeId() == QMetaType::QString && key.toString().isEmpty()) return result;
    // The spelling is tested first, so a malformed name never gets as far as the existence check.
    if (!is_sql_table_name(table) || !table_exists(table, database_name)) {
        show_error("Nepoznano ime tabele " + table);
        return result;
    }
    if (!check_names({value_column, key_column}, table)) return result;
    QString literal;
    // Only an exact upper case "C" gives a quoted key; any other key type takes the integer path.
    if (key_type == QLatin1String("C")) {
        literal = sql_quote(variant_text(key));
    } else {
        const std::optional<qint64> n = variant_int64(key);
        // Keys outside the 32-bit range are dropped as well: 3000000000 is above 2147483647, so no
        // SQL is sent for it.
        if (!n || *n < INT32_MIN || *n > INT32_MAX) return result;  // no integer: nothing to look up
        literal = QString::number(*n);
    }
    std::unique_ptr<db::Query> q;
    if (odpri_q("SELECT " + value_column + " AS NAZIV FROM " + table + " WHERE " + key_column + "=" + literal, q,
                database_name))
        if (const std::optional<QString> name = first_name(q)) return *name;
    return result;
}

// Finds the key's fields first, from the table's index for a positive key number or else from the
// descriptor, then selects the name by one or two of them. Having no usable fields ends as not
// found.
QString code_list_name_by_key(int key_number, const QString& code_list, const QVariant& value1,
                              const QVariant& value2, int width, bool not_found_marks, const QString& database_name) {
    QString result;
    const QString table = strip_schema(code_list);
    Trec_sifrant* d = find_code_list(table);
    if (!d) {
        show_error(QStringLiteral("Nepoznano ime šifranta ") + code_list);
        return widen(marks(not_found_marks), width);
    }
    const QString database = recorded_database(database_name, code_list);
    if (d->ime_sifra.isEmpty()) d->ime_sifra = QStringLiteral("SIFRA");
    if (d->ime_naziv.isEmpty()) d->ime_naziv = QStringLiteral("NAZIV");

    QStringList fields;
    if (key_number > 0) {
        // The schema prefix is taken off again for the comparison below, so only the bare index
        // name has to match, in any case.
        const QString index = qualified_table_name(table.toUpper()) + QString::number(key_number);
        // A failure to read the indexes leaves the field list empty, which ends in the not-found
        // result.
        try {
            for (const IndexDefinition& i : read_index_definitions(
                     database.isEmpty() ? default_connection_name() : database, table))
                if (i.name.compare(strip_schema(index), Qt::CaseInsensitive) == 0) fields = i.fields;
        } catch (const db::DbException&) {
        }
    } else {
        fields = key_fields_of_code_list(*d).split(u';', Qt::SkipEmptyParts);
    }
    // Seeking the key: its first field takes value 1, a second one value 2.
    if (fields.size() > 2) fields = fields.mid(0, 2);
    // Without a second value only the first field is searched: for fields SIFRA and SIFRA2 with
    // values 7 and null the condition is just SIFRA = 7, and a row with any second key fits.
    if (fields.size() == 2 && is_null_variant(value2)) fields = fields.mid(0, 1);
    bool found = false;
    // With a single key field its name is passed twice, so the check never receives an empty name
    // for the absent second one.
    if (!fields.isEmpty() && check_names({d->ime_naziv, fields.value(0), fields.value(1, fields.value(0))}, table)) {
        QString sql = "SELECT " + d->ime_naziv + " AS NAZIV FROM " + table + " WHERE " + fields[0] + " = " +
                      value_literal(value1);
        if (fields.size() == 2) sql += " AND " + fields[1] + " = " + value_literal(value2);
        sql += " ORDER BY " + fields.join(QStringLiteral(", "));
        std::unique_ptr<db::Query> q;
        if (odpri_q(sql, q, database))
            if (const std::optional<QString> name = first_name(q)) {
                result = *name;
                // Kept apart from the text because a row may have an empty name; that is still a
                // hit and must not be replaced by the marks.
                found = true;
            }
    }
    if (!found) result = marks(not_found_marks);
    return widen(result, width);
}

// Takes the key's field list from the table definition, pairs the fields with the values by
// position and asks for a row that meets all the conditions. The database name is used as given,
// not looked up in the definitions.
bool key_exists(int key_number, const QString& table, const QVariantList& values, const QString& database_name) {
    const trec_datoteka* def = find_table_definition(table);
    if (!def) {
        show_error("Nepoznano ime datoteke " + table + " !");
        return false;
    }
    if (key_number < 0 || key_number >= def->index.size()) {
        show_error(QStringLiteral("Ključ ") + table + QString::number(key_number) + " ne obstaja!");
        return false;
    }
    QStringList fields;
    for (const QString& f : def->index[key_number].split(u',')) {
        const QString name = f.trimmed();
        // The list ends at the first empty name: "SIFRA,LETO," gives two fields, but "SIFRA,,LETO"
        // gives only SIFRA.
        if (name.isEmpty()) break;
        fields << name;
    }
    if (fields.isEmpty()) {
        show_error("Kljuc " + table + "0 ni definiran!");
        return false;
    }
    if (fields.size() > 5) {
        show_error("Kljuc " + table + QStringLiteral("0 je sestavljen iz preveč polj!"));
        return false;
    }
    QStringList conditions;
    for (int i = 0; i < fields.size(); ++i) {
        // value(i) gives an invalid variant when fewer values than key fields were passed, where
        // plain indexing would run past the end.
        const QVariant v = values.value(i);
        const trec_polje* f = def->find_field(fields[i].toUpper());
        // The literal follows the column's type letter in the definition, not the type of the
        // variant as in value_literal. A field missing from the definition is treated as text.
        const QChar tip = f ? f->tip : u'C';
        QString literal;
        switch (tip.unicode()) {
        case 'A':
        case 'B':
        case 'I': {
            const std::optional<qint64> n = variant_int64(v);
            // NULL makes the whole condition fail, so a value that cannot be read as a number
            // reports the key as not existing.
            literal = n ? QString::number(*n) : QStringLiteral("NULL");
            break;
        }
        case 'D': literal = sql_date(variant_date(v).value_or(0)); break;
        case 'T': literal = sql_date_time(false, variant_date(v).value_or(0)); break;
        case 'R': {
            const std::optional<double> d = variant_double(v);
            literal = d ? sql_float(*d) : QStringLiteral("NULL");
            break;
        }
        default: literal = sql_quote(variant_text(v)); break;
        }
        conditions << fields[i] + "=" + literal;
    }
    // The SQL uses the table name stored in the definition; the caller's text serves only to find
    // it and for messages.
    return has_rows("select " + fields[0] + " from " + def->ime + " where " + conditions.join(QStringLiteral(" and ")),
                    database_name);
}

// Tests key 0 with a single value and, unlike key_exists, fills in an empty database name from the
// definitions.
bool record_exists_by_key(const QVariant& value, const QString& table, const QString& database_name) {
    return key_exists(0, table, {value}, recorded_database(database_name, table));
}

bool document_number_exists(const QString& number, int year, const QString& table, const QString& database_name,
                            const QString& number_field_in, const QString& year_field_in) {
    if (number.isEmpty() || year == 0 || table.isEmpty()) return false;
    if (!is_sql_table_name(table) || !table_exists(table, database_name)) {
        show_error("Tabela " + table + " ne obstaja!");
        return false;
    }
    // The default arguments help only when the parameters are left out; an explicitly empty name
    // is replaced here.
    const QString number_field = number_field_in.isEmpty() ? QStringLiteral("STEVILKA") : number_field_in;
    const QString year_field = year_field_in.isEmpty() ? QStringLiteral("LETO") : year_field_in;
    for (const QString& f : {number_field, year_field}) {
        bool exists = false;
        try {
            // The identifier test runs first, so only well-formed names are asked about. An
            // exception leaves the field counted as missing.
            exists = is_sql_identifier(f) && field_exists(f, table, database_name);
        } catch (const db::DbException&) {
        }
        if (!exists) {
            show_error("V tabeli " + table + " ne obstaja polje " + f + "!");
            return false;
        }
    }
    QString where;
    // The statement below adds no WHERE of its own, so the text built here has to bring the
    // keyword with it.
    dodaj_pogoj_stevilka_c(QString(), QStringLiteral("="), number, year, where, false, number_field, year_field);
    return has_rows("SELECT * FROM " + table + " " + where, database_name);
}

// 705 is also the answer when the query cannot be opened or read, so it does not prove that the
// abbreviation was looked up.
int country_code_by_abbreviation(const QString& abbreviation) {
    std::unique_ptr<db::Query> q;
    if (!odpri_q("select SIFRA from DRZAVA where KRATICA=" + sql_quote(abbreviation), q)) return 705;
    try {
        if (q->is_empty()) return 705;
        return static_cast<int>(q->field(QStringLiteral("SIFRA")).as_integer());
    } catch (const db::DbException&) {
        return 705;
    }
}

}  // namespace zeter
