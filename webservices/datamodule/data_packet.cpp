/*
 * Turns rows into the JSON text of a data packet and back, and carries out a packet's row changes
 * as SQL. Text is made in two ways: write_packet() builds a JSON tree with rows and changes, while
 * packet_from_dataset() and PacketQuery append row after row to a byte array and write no changes.
 * read_packet() takes the field descriptions first, because every later value is converted by its
 * field's type and size. apply_packet() runs one statement per change and stops at the first
 * refusal, without undoing what ran before. PacketTransaction holds an explicit transaction on a
 * connection and rolls it back unless it was committed.
 */
#include "webservices/datamodule/data_packet.h"

#include "webservices/datamodule/packet_json.h"
#include "webservices/datamodule/packet_text.h"

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/sql/executor.h"
#include "core/sql/identifiers.h"
#include "core/text/scaled_decimal.h"
#include "core/text/wall_clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace zeter::webservices {

using json = nlohmann::json;

namespace {

constexpr const char* kFormat = "zeter.datapacket";
constexpr int kMaxScale = 18;  // the most decimals a NUMERIC holds

struct TypeName {
    db::FieldType type;
    const char* name;
};
// Serves both directions, so a name that is written can also be read. A new field type needs a row
// here, or it is written as "unknown" and loses its type on the way.
constexpr TypeName kTypes[] = {
    {db::FieldType::Boolean, "boolean"},   {db::FieldType::SmallInt, "smallint"},
    {db::FieldType::Integer, "integer"},   {db::FieldType::BigInt, "bigint"},
    {db::FieldType::Float, "float"},       {db::FieldType::Double, "double"},
    {db::FieldType::Numeric, "numeric"},   {db::FieldType::Char, "char"},
    {db::FieldType::VarChar, "varchar"},   {db::FieldType::Date, "date"},
    {db::FieldType::Time, "time"},         {db::FieldType::Timestamp, "timestamp"},
    {db::FieldType::TextBlob, "memo"},     {db::FieldType::Blob, "blob"},
    {db::FieldType::Unknown, "unknown"},
};

const char* type_name(db::FieldType t) {
    for (const auto& e : kTypes)
        if (e.type == t) return e.name;
    return "unknown";
}

// Matches the exact spelling; without a match `t` keeps its value and the caller refuses the
// packet.
bool type_from_name(const std::string& name, db::FieldType& t) {
    for (const auto& e : kTypes)
        if (name == e.name) {
            t = e.type;
            return true;
        }
    return false;
}

std::string utf8(const QString& s) { return s.toStdString(); }

// Anything other than SmallInt and Integer gets the full 64-bit range.
std::pair<std::int64_t, std::int64_t> integer_range(db::FieldType t) {
    if (t == db::FieldType::SmallInt) return {INT16_MIN, INT16_MAX};
    if (t == db::FieldType::Integer) return {INT32_MIN, INT32_MAX};
    return {INT64_MIN, INT64_MAX};
}

bool is_text(db::FieldType t) { return t == db::FieldType::Char || t == db::FieldType::VarChar; }

// A value of field f; a text no longer than the field's size (when it has one).
bool from_json(const json& j, const db::FieldDef& f, QVariant& out);

// Converts by type alone, in two steps: types sent as JSON booleans or numbers first, then those
// sent as strings. A JSON null fits every type and becomes an invalid QVariant. After a false
// result `out` may already hold an invalid value.
bool from_json(const json& j, db::FieldType t, QVariant& out) {
    if (j.is_null()) {
        out = QVariant();
        return true;
    }
    switch (t) {
    case db::FieldType::Boolean:
        if (!j.is_boolean()) return false;
        out = j.get<bool>();
        return true;
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::BigInt: {
        // The library reads a number beyond int64 as unsigned; it fits no column.
        if (!j.is_number_integer() || (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
            return false;
        // Comes after the unsigned test, because the conversion would turn 9223372036854775808
        // into a negative number that passes the BigInt range.
        const std::int64_t n = j.get<std::int64_t>();
        const auto [lo, hi] = integer_range(t);
        // 40000 passes for an Integer but not for a SmallInt, whose range ends at 32767.
        if (n < lo || n > hi) return false;
        out = static_cast<qlonglong>(n);
        return true;
    }
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric: {
        // A Numeric sent as text or as a number does not come this far: the overload that takes
        // the field handles both, to keep their digits out of a double.
        const auto v = number_as_double(j);
        if (!v) return false;
        out = *v;
        return true;
    }
    default: break;
    }
    // Every type left is sent as a string. An empty string is no date, time or time stamp and is
    // refused; a missing value has to be sent as null.
    if (!j.is_string()) return false;
    const QString s = QString::fromStdString(j.get_ref<const std::string&>());
    switch (t) {
    case db::FieldType::Date: {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        out = d;
        return d.isValid();
    }
    case db::FieldType::Time: {
        const QTime tm = QTime::fromString(s, QStringLiteral("HH:mm:ss.zzz"));
        out = tm;
        return tm.isValid();
    }
    case db::FieldType::Timestamp: {
        // The stored date and clock, as the database layer holds them: valid also in an
        // hour the local zone skips.
        if (s.size() != 23 || s[10] != u'T') return false;
        // The 23 characters are 10 of date, the T at index 10 and 12 of clock from index 11. A
        // text with a zone suffix is longer and was refused above.
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        const QTime tm = QTime::fromString(s.mid(11), QStringLiteral("HH:mm:ss.zzz"));
        if (!d.isValid() || !tm.isValid()) return false;
        out = wall_clock(d, tm);
        return true;
    }
    case db::FieldType::Blob: {
        // Aborting on errors refuses a foreign character instead of skipping it. A character
        // outside Latin-1 becomes a question mark, which is not Base64 either.
        auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!r) return false;
        out = r.decoded;
        return true;
    }
    default: out = s; return true;
    }
}

// A NUMERIC's decimal text ("-99999999999999.9999"), exactly at the field's scale.
bool numeric_from_text(const json& j, const db::FieldDef& f, QVariant& out) {
    const QString s = QString::fromStdString(j.get_ref<const std::string&>());
    if (s.contains(u',')) return false;
    const auto x = parse_scaled_decimal(s);
    // A field scale of 0 means none was stated, and the text's own decimals count. At field scale
    // 2, "12.5" becomes 1250 units; without one it becomes 125 units at scale 1.
    const int scale = f.scale > 0 ? f.scale : (x ? x->scale : 0);
    const auto units = x ? units_at_scale(*x, scale) : std::nullopt;
    if (!units) return false;
    out = numeric_variant(*units, scale);
    return true;
}

// A NUMERIC sent as a JSON number, read from its digits: an integer as it is, a fraction
// from the digits sent (the double's shortest text when that is the number sent), narrowed
// to the field's scale on those digits before they become 64-bit units.
bool numeric_from_number(const json& j, const db::FieldDef& f, QVariant& out) {
    std::string text;
    // Three sources, the most exact first: an integer's own digits, the digits kept from the
    // packet text, and only then the double.
    if (j.is_number_integer()) {
        text = j.dump();
    } else if (const auto digits = number_digits(j)) {
        text = *digits;
    } else {
        const double v = j.get<double>();
        if (!std::isfinite(v)) return false;
        // The shortest text of a double needs at most 24 characters, so the buffer is large
        // enough.
        char buffer[32];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
        if (r.ec != std::errc()) return false;
        text.assign(buffer, r.ptr);
    }
    // The digits may carry an exponent, as 1e-07 does, so they are written out plainly before
    // being parsed as a decimal. Without a field scale up to 18 decimals are kept.
    const auto plain = plain_number_text(text, f.scale > 0 ? f.scale : kMaxScale);
    const auto x = plain ? parse_scaled_decimal(QString::fromStdString(*plain)) : std::nullopt;
    const int scale = f.scale > 0 ? f.scale : (x ? x->scale : 0);
    const auto units = x ? units_at_scale(*x, scale) : std::nullopt;
    if (!units) return false;
    out = numeric_variant(*units, scale);
    return true;
}

// The entry point for rows and changes. A Numeric is taken out first, by text or by digits;
// everything else goes through the conversion by type and then the length check.
bool from_json(const json& j, const db::FieldDef& f, QVariant& out) {
    if (f.type == db::FieldType::Numeric && j.is_string()) return numeric_from_text(j, f, out);
    if (f.type == db::FieldType::Numeric && (j.is_number() || number_digits(j))) return numeric_from_number(j, f, out);
    if (!from_json(j, f.type, out)) return false;
    // Only Char and VarChar have a limit, counted in QString's UTF-16 units: at size 3 "ABC"
    // passes and "ABCD" does not. A null value and a size of 0 skip the check.
    return !is_text(f.type) || f.size <= 0 || !out.isValid() || out.toString().size() <= f.size;
}

// A whole number of the header in [lo, hi]; absent: 0.
bool header_number(const json& f, const char* key, int lo, int hi, int& out) {
    const auto it = f.find(key);
    // Set before any check, so an absent key reads as 0, which the value conversion takes as "no
    // length limit" or "no stated scale".
    out = 0;
    if (it == f.end()) return true;
    if (!it->is_number_integer()) return false;
    // Beyond int64 the library holds the number unsigned.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(hi)) return false;
    const std::int64_t n = it->get<std::int64_t>();
    if (n < lo || n > hi) return false;
    out = int(n);
    return true;
}

const char* action_name(RowChange::Action a) {
    switch (a) {
    case RowChange::Action::Insert: return "insert";
    case RowChange::Action::Update: return "update";
    case RowChange::Action::Delete: return "delete";
    }
    return "insert";
}

// How many of the fields have the name (a join gives two fields of one name).
int fields_named(const std::vector<db::FieldDef>& fields, const QString& name) {
    // Case is ignored, as in the other name look-ups here: ID and Id count as two fields of one
    // name.
    return static_cast<int>(std::count_if(fields.begin(), fields.end(), [&](const db::FieldDef& f) {
        return f.name.compare(name, Qt::CaseInsensitive) == 0;
    }));
}

QString ambiguous_field_error(const QString& name) {
    return QStringLiteral("polje %1 je v paketu večkrat (stik tabel), zato sprememba ne pove, katero polje spreminja")
        .arg(name);
}

// Builds the JSON object of a change's old or new values. It throws when a name stands for several
// fields, since the change could not say which one it means.
json named_values(const DataPacket& p, const std::vector<std::pair<QString, QVariant>>& values) {
    json o = json::object();
    for (const auto& [name, value] : values) {
        if (fields_named(p.fields, name) > 1)
            throw std::invalid_argument(
                QStringLiteral("Podatkovnega paketa ni mogoče zapisati: %1.").arg(ambiguous_field_error(name)).toStdString());
        // The type decides how the value is written; a name found in no field is written as
        // VarChar.
        db::FieldType t = db::FieldType::VarChar;
        for (const auto& f : p.fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0) t = f.type;
        o[utf8(name)] = packet_json_value(value, t);
    }
    return o;
}

// The tree and the piecewise writer both take their field descriptions from here. "required" joins
// two flags, and read_packet() puts the result back into `required` alone.
json header(const std::vector<db::FieldDef>& fields) {
    json j = {{"format", kFormat}, {"version", 1}};
    json f = json::array();
    for (const auto& d : fields)
        f.push_back({{"name", utf8(d.name)},
                     {"type", type_name(d.type)},
                     {"size", d.size},
                     {"scale", d.scale},
                     {"required", d.required || d.not_null}});
    j["fields"] = std::move(f);
    return j;
}

}  // namespace

// Builds the whole tree in memory before making the text, and lets the exception of named_values()
// pass to the caller.
QByteArray write_packet(const DataPacket& packet) {
    json j = header(packet.fields);
    json rows = json::array();
    for (const auto& row : packet.rows) {
        json r = json::array();
        // A row shorter than the field list is filled up with nulls, because read_packet() refuses
        // a row whose length differs from the number of fields.
        for (std::size_t i = 0; i < packet.fields.size(); ++i)
            r.push_back(i < row.size() ? packet_json_value(row[i], packet.fields[i].type) : json(nullptr));
        rows.push_back(std::move(r));
    }
    j["rows"] = std::move(rows);
    json changes = json::array();
    for (const auto& c : packet.changes) {
        json o = {{"action", action_name(c.action)}};
        // An insert carries only "values", a delete only "original" and an update both, just as
        // read_packet() asks for them.
        if (c.action != RowChange::Action::Insert) o["original"] = named_values(packet, c.original);
        if (c.action != RowChange::Action::Delete) o["values"] = named_values(packet, c.values);
        changes.push_back(std::move(o));
    }
    j["changes"] = std::move(changes);
    const std::string s = j.dump();
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

namespace {

// The packet text is written piece by piece: its start up to the first row, each row as a
// JSON array, and its end.
void append_start(QByteArray& out, const std::vector<db::FieldDef>& fields) {
    // Format name and fields come from header(), but the version is written out below and has to
    // change together with header() and the check in read_packet().
    json h = header(fields);
    out += R"({"format":)";
    out += QByteArray::fromStdString(h["format"].dump());
    out += R"(,"version":1,"fields":)";
    out += QByteArray::fromStdString(h["fields"].dump());
    out += R"(,"rows":[)";
}

// One row's values, `value(i)` the one of field i.
template <typename Value>
void append_row(QByteArray& out, const std::vector<db::FieldDef>& fields, Value&& value, bool& first) {
    // The comma goes before each row except the first, so nothing has to be taken back after the
    // last one. `first` belongs to the caller and carries this over from row to row.
    append_packet_text(out, first ? "[" : ",[");
    first = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) append_packet_text(out, ",");
        append_packet_value(out, value(i), fields[i].type);
    }
    append_packet_text(out, "]");
}

void append_end(QByteArray& out) { append_packet_text(out, R"(],"changes":[]})"); }

}  // namespace

QByteArray packet_from_dataset(db::Dataset& dataset) {
    dataset.record_count();  // fetches the rest
    QByteArray out;
    const std::vector<db::FieldDef>& fields = dataset.field_defs();
    append_start(out, fields);
    bool first = true;
    // Goes over the held rows directly, so this loop does not move the dataset's cursor.
    for (const db::Row& row : dataset.rows())
        append_row(
            out, fields, [&](std::size_t i) { return i < row.size() ? row[i] : QVariant(); }, first);
    append_end(out);
    return out;
}

// Forward-only: the rows passed are let go, so about one rowset is held at a time, its
// values read where the fetch put them. A time stamp is written as the date and time
// stored, which its UTC form holds without a conversion.
PacketQuery::PacketQuery() {
    set_rowset_size(2000);
    set_forward_only(true);
    set_stamps_as_stored(true);
}

// Writes all rows of the open query in one pass. Because the query is forward-only, its rows
// cannot be walked a second time for another packet.
QByteArray PacketQuery::take_packet() {
    QByteArray out;
    const std::vector<db::FieldDef>& fields = field_defs();
    append_start(out, fields);
    bool first_row = true;
    for (first(); !eof(); next())  // next() throws DbException when a fetch fails
        append_row(
            out, fields, [&](std::size_t i) { return field(static_cast<int>(i)).value(); }, first_row);
    append_end(out);
    // Lets go of the last rows too, so that after the pass only the packet text holds the data.
    release_rows_before(fetched_count());
    return out;
}

bool read_packet(const QByteArray& text, DataPacket& packet, QString& error) {
    // A packet used before must not keep old fields, rows or changes, also when the text is
    // refused at once.
    packet = DataPacket{};
    const json j = parse_packet_json(text);
    // Text that is not JSON arrives as a discarded value, not an exception. contains() stands
    // before each j[...] because operator[] on a const object is undefined for an absent key.
    if (j.is_discarded() || !j.is_object() || !j.contains("format") || j["format"] != kFormat) {
        error = QStringLiteral("Podatki niso v obliki podatkovnega paketa (zeter.datapacket).");
        return false;
    }
    if (!j.contains("version") || j["version"] != 1 || !j.contains("fields") || !j["fields"].is_array()) {
        error = QStringLiteral("Podatkovni paket je nepopoln ali neznane različice.");
        return false;
    }
    // Always returns false, so a check can refuse in one statement; the half-read packet is
    // emptied and only the message is left.
    auto bad = [&](const QString& what) {
        error = QStringLiteral("Napaka v podatkovnem paketu: %1").arg(what);
        packet = DataPacket{};
        return false;
    };
    for (const auto& f : j["fields"]) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("type") ||
            !f["type"].is_string())
            return bad(QStringLiteral("opis polja"));
        db::FieldDef d;
        d.name = QString::fromStdString(f["name"].get_ref<const std::string&>());
        if (!type_from_name(f["type"].get_ref<const std::string&>(), d.type))
            return bad(QStringLiteral("neznan tip polja %1").arg(d.name));
        if (!header_number(f, "size", 0, INT_MAX, d.size))
            return bad(QStringLiteral("velikost polja %1 ni celo število od 0 naprej").arg(d.name));
        if (!header_number(f, "scale", 0, kMaxScale, d.scale))
            return bad(QStringLiteral("število decimalk polja %1 ni celo število od 0 do %2").arg(d.name, QString::number(kMaxScale)));
        if (const auto r = f.find("required"); r != f.end() && !r->is_boolean())
            return bad(QStringLiteral("oznaka \"required\" polja %1 ni true ali false").arg(d.name));
        // value() throws when the key holds another type, so the boolean check above has to come
        // first.
        d.required = f.value("required", false);
        packet.fields.push_back(d);
    }
    // Returns the first match, as a pointer into packet.fields; it stays valid because no field is
    // added after this point.
    auto field_of = [&](const QString& name) -> const db::FieldDef* {
        for (const auto& f : packet.fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0) return &f;
        return nullptr;
    };
    if (j.contains("rows")) {
        if (!j["rows"].is_array()) return bad(QStringLiteral("vrstice"));
        for (const auto& r : j["rows"]) {
            // Values have no names in a row, only their position ties them to a field, so the
            // count must match exactly.
            if (!r.is_array() || r.size() != packet.fields.size()) return bad(QStringLiteral("vrstica"));
            db::Row row(packet.fields.size());
            for (std::size_t i = 0; i < row.size(); ++i)
                if (!from_json(r[i], packet.fields[i], row[i]))
                    return bad(QStringLiteral("vrednost polja %1").arg(packet.fields[i].name));
            packet.rows.push_back(std::move(row));
        }
    }
    if (j.contains("changes")) {
        if (!j["changes"].is_array()) return bad(QStringLiteral("spremembe"));
        for (const auto& c : j["changes"]) {
            if (!c.is_object() || !c.contains("action") || !c["action"].is_string())
                return bad(QStringLiteral("sprememba"));
            RowChange rc;
            const std::string& a = c["action"].get_ref<const std::string&>();
            if (a == "insert") rc.action = RowChange::Action::Insert;
            else if (a == "update") rc.action = RowChange::Action::Update;
            else if (a == "delete") rc.action = RowChange::Action::Delete;
            else return bad(QStringLiteral("neznana sprememba"));
            // Empty, or what is wrong with the change's values.
            auto read_values = [&](const char* key, std::vector<std::pair<QString, QVariant>>& out, const QString& what) {
                // An empty object is refused like a missing one: apply_packet() would otherwise
                // get an UPDATE with nothing to set, or a WHERE without a condition.
                if (!c.contains(key) || !c[key].is_object() || c[key].empty()) return what;
                for (auto it = c[key].begin(); it != c[key].end(); ++it) {
                    const QString name = QString::fromStdString(it.key());
                    // Has to precede field_of(), which would quietly take the first of two fields
                    // with the same name.
                    if (fields_named(packet.fields, name) > 1) return ambiguous_field_error(name);
                    const db::FieldDef* f = field_of(name);
                    QVariant v;
                    if (!f || !from_json(it.value(), *f, v)) return what;
                    out.emplace_back(name, v);
                }
                return QString();
            };
            // An insert's "original" and a delete's "values" are not read, even when the packet
            // has them.
            if (rc.action != RowChange::Action::Insert)
                if (const QString e = read_values("original", rc.original, QStringLiteral("izvirne vrednosti spremembe"));
                    !e.isEmpty())
                    return bad(e);
            if (rc.action != RowChange::Action::Delete)
                if (const QString e = read_values("values", rc.values, QStringLiteral("vrednosti spremembe")); !e.isEmpty())
                    return bad(e);
            packet.changes.push_back(std::move(rc));
        }
    }
    return true;
}

// Runs the changes in packet order. After a false result the earlier ones have already been
// executed, so a caller that wants all or nothing needs a transaction around the call that it can
// roll back.
bool apply_packet(const DataPacket& packet, const QString& table, const QString& connection_name, QString& refused) {
    refused.clear();
    if (!is_sql_table_name(table)) {
        refused = QStringLiteral("Neveljavno ime tabele: %1").arg(table);
        return false;
    }
    // Names become part of the SQL text, where no parameter can stand, so they are checked first.
    // The names used in the changes must be among these fields, which read_packet() ensures for
    // the packets it reads.
    for (const auto& f : packet.fields)
        if (!is_sql_identifier(f.name)) {
            refused = QStringLiteral("Neveljavno ime polja: %1").arg(f.name);
            return false;
        }
    for (const RowChange& c : packet.changes) {
        QString sql;
        SqlParams params;
        // Numbers the parameters by the length of the list, so each value of a statement gets its
        // own name: P0, P1 and so on.
        auto param = [&](const QVariant& v) {
            const QString name = QStringLiteral("P%1").arg(params.size());
            params.push_back({name, v});
            return u':' + name;
        };
        // Compares all original values sent, not just a key, so a row that someone else has
        // changed in one of them no longer matches. NULL needs IS NULL, since a comparison with =
        // is never true for it.
        auto where = [&]() {
            QStringList parts;
            for (const auto& [name, value] : c.original)
                parts << (value.isValid() && !value.isNull() ? name + u'=' + param(value) : name + QStringLiteral(" IS NULL"));
            return parts.join(QStringLiteral(" AND "));
        };
        if (c.action == RowChange::Action::Insert) {
            QStringList names, values;
            for (const auto& [name, value] : c.values) {
                names << name;
                values << param(value);
            }
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), values.join(u','));
        } else if (c.action == RowChange::Action::Update) {
            QStringList sets;
            for (const auto& [name, value] : c.values) sets << name + u'=' + param(value);
            // Built after the SET list, so the numbers follow the text. Setting NAZIV where ID was
            // 5 and NAZIV was NULL gives SET NAZIV=:P0 WHERE ID=:P1 AND NAZIV IS NULL.
            const QString w = where();
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(u','), w);
        } else {
            sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where());
        }
        SqlResult result;
        if (!execute_sql_params(sql, params, connection_name, false, 0, &result)) {
            refused = result.error;
            return false;
        }
        // A statement that matches no row is no SQL error, so the count has to be looked at. An
        // insert has no row to find and is left out.
        if (c.action != RowChange::Action::Insert && result.rows_affected == 0) {
            refused = QStringLiteral("Zapisa ni mogoče najti ali ga je medtem spremenil drug uporabnik.");
            return false;
        }
    }
    return true;
}

// Remembers the connection's update transaction and detaches it before the explicit one begins;
// commit() and rollback() put it back. The connection must outlive this object, which holds on to
// it until then.
PacketTransaction::PacketTransaction(db::Connection& connection)
    : c_(connection), parked_(connection.update_transaction()) {
    c_.set_update_transaction(nullptr);
    try {
        c_.begin_explicit();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the connection is
        // put back in order here before the exception goes on.
        c_.end_explicit(false);
        c_.set_update_transaction(parked_);
        throw;
    }
}

// Does nothing after a commit() or an earlier rollback(), as both clear `open_`.
PacketTransaction::~PacketTransaction() { rollback(); }

bool PacketTransaction::commit(QString& error) {
    if (!open_) return false;
    // Cleared before the attempt, so that after a failed commit the destructor does not end the
    // transaction a second time.
    open_ = false;
    bool ok = true;
    try {
        c_.end_explicit(true);
    } catch (const db::DbException& e) {
        error = e.message();
        ok = false;
        try {
            // A failed commit is followed by a rollback. An error in that one is dropped, so
            // `error` keeps the reason of the commit.
            c_.end_explicit(false);
        } catch (const db::DbException&) {
        }
    }
    // Reached after success and after a database error alike, so the parked transaction is back in
    // place either way.
    c_.set_update_transaction(parked_);
    return ok;
}

// May be called more than once. A database error is swallowed here, which matters because the
// destructor comes this way and must not throw.
void PacketTransaction::rollback() {
    if (!open_) return;
    open_ = false;
    try {
        c_.end_explicit(false);
    } catch (const db::DbException&) {
        // a lost transaction is gone already
    }
    c_.set_update_transaction(parked_);
}

}  // namespace zeter::webservices
