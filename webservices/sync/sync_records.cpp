/*
 * Converts the synchronisation records to and from JSON. The serializers for Qt's types and the
 * field macros define how one value or record is read, and the list templates apply that element
 * by element, either to plain bytes or to a packed text as it inflates. In the list readers the
 * JSON library's exceptions become CloudRecordError, so callers have one error type to handle;
 * read_prenos_status() answers false instead. The templates are defined here and instantiated by
 * name near the end, so a new list type needs its line there.
 */
#include "webservices/sync/sync_records.h"

#include "webservices/cloud/bounded_json.h"
#include "webservices/cloud/cloud_records.h"
#include "webservices/sync/sync_packing.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <type_traits>

// The library looks for adl_serializer in its own namespace, and the Qt types have no conversions
// of their own that it could find. The specialisations must stand before the first record that
// uses them.
NLOHMANN_JSON_NAMESPACE_BEGIN
template <>
struct adl_serializer<QString> {
    static void to_json(json& j, const QString& v) { j = v.toStdString(); }
    // A JSON null reads as an empty string. Any other value that is not a string makes
    // get<std::string>() throw the library's type error.
    static void from_json(const json& j, QString& v) {
        if (j.is_null()) {
            v.clear();
            return;
        }
        v = QString::fromStdString(j.get<std::string>());
    }
};
template <>
struct adl_serializer<QDateTime> {
    static void to_json(json& j, const QDateTime& v) { j = zeter::cloud::cloud_date_time_text(v).toStdString(); }
    // A null gives an invalid QDateTime, while a text that does not parse is refused with the text
    // quoted in the message.
    static void from_json(const json& j, QDateTime& v) {
        if (j.is_null()) {
            v = QDateTime();
            return;
        }
        const QString text = QString::fromStdString(j.get<std::string>());
        const auto parsed = zeter::cloud::parse_cloud_date_time(text);
        if (!parsed)
            throw zeter::cloud::CloudRecordError(
                QStringLiteral("Napaka v odgovoru strežnika: \"%1\" ni datum in čas.").arg(text));
        v = *parsed;
    }
};
NLOHMANN_JSON_NAMESPACE_END

namespace zeter::cloud {

using json = nlohmann::json;

namespace {

[[noreturn]] void not_a(const char* key, const char* expected) {
    throw CloudRecordError(QStringLiteral("Napaka v odgovoru strežnika: vrednost \"%1\" ni %2.")
                               .arg(QString::fromUtf8(key), QString::fromUtf8(expected)));
}

// An int field: a whole number in int's range (a Boolean as 0 or 1, as it always read).
// The library's own conversion casts any number, which is undefined beyond the range.
int whole_number(const json& v, const char* key) {
    constexpr auto lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    // The unsigned test has to come first, because is_number_integer() is also true for unsigned
    // values and a very large one would wrap when read as int64. 3000000000 arrives here and is
    // refused, being above 2147483647.
    if (v.is_number_unsigned()) {
        const std::uint64_t n = v.get<std::uint64_t>();
        if (n > std::uint64_t(hi)) not_a(key, "število v dovoljenem obsegu");
        return int(n);
    }
    if (v.is_number_integer()) {
        const std::int64_t n = v.get<std::int64_t>();
        if (n < lo || n > hi) not_a(key, "število v dovoljenem obsegu");
        return int(n);
    }
    // A whole number written as a fraction is accepted: 5.0 gives 5, 5.5 is refused as not whole
    // and 1e10 as out of range. Infinity equals its own floor, hence the isfinite test, and the
    // range is checked before the cast because a cast beyond it is undefined.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d) || std::floor(d) != d) not_a(key, "celo število");
        if (d < lo || d > hi) not_a(key, "število v dovoljenem obsegu");
        return int(d);
    }
    not_a(key, "število");
}

// A field of a record: a key the text does not carry keeps the default.
template <class T>
void read_field(const json& j, const char* key, T& out) {
    // find() on a value that is not an object just returns end(), so without this check a number
    // or an array would read as a record full of defaults.
    if (!j.is_object()) throw CloudRecordError(QStringLiteral("Napaka v odgovoru strežnika: zapis ni objekt JSON."));
    const auto it = j.find(key);
    if (it == j.end()) return;
    // An int goes through whole_number, which also refuses null; other types use the library's
    // conversion or the serializers above.
    if constexpr (std::is_same_v<T, int>) out = whole_number(*it, key);
    else out = it->template get<T>();
}

template <class R>
R list_element(const json& e) {
    // A bare number in a list has no key, so the message gets a fixed name in its place.
    if constexpr (std::is_same_v<R, int>) return whole_number(e, "element seznama");
    else return e.get<R>();
}

}  // namespace

// Written as the library writes a record; read through read_field, whose int fields are
// checked.
#define ZETER_SYNC_FIELD(v1) read_field(nlohmann_json_j, #v1, nlohmann_json_t.v1);
// NLOHMANN_JSON_PASTE applies the given macro to each listed field. The parameter names
// nlohmann_json_j and nlohmann_json_t are the ones the library's NLOHMANN_JSON_TO expects and
// cannot be changed. The field name itself becomes the JSON key, so renaming a struct member
// changes the exchanged format.
#define ZETER_SYNC_RECORD(Type, ...)                                                                   \
    inline void to_json(json& nlohmann_json_j, const Type& nlohmann_json_t) {                          \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                       \
    }                                                                                                  \
    inline void from_json(const json& nlohmann_json_j, Type& nlohmann_json_t) {                        \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(ZETER_SYNC_FIELD, __VA_ARGS__))                       \
    }


// A field left out of its list here is neither written nor read, and nothing reports it.
// TDelitevPostavka stands before TDelitevSyncList, which holds a vector of it. The merge data
// types further down use the library's own macro, which also keeps defaults for missing keys but
// does not go through whole_number; in this file they are only written.
ZETER_SYNC_RECORD(TKontoSyncInfo, Sifra, Hash, HashDate)
ZETER_SYNC_RECORD(TKontoSyncList, Sifra, Naziv, Saldakonto, Devizni, DavcniKonto, SMesto,
                                                SMesto1, SMesto2, SMesto3, VrstaKnjige, StranSaldakonti,
                                                StranDovoljenoKnjizenje)
ZETER_SYNC_RECORD(TPartnerSyncInfo, Sifra, Davcna, Hash, HashDate)
ZETER_SYNC_RECORD(TPartnerSyncList, Sifra, Naziv, Naziv2, Naslov, Posta, Davcna, Ident,
                                                Trr, DavcniZavezanec, Drzava, ImaDokumente, Maticna, Sektor)
ZETER_SYNC_RECORD(TSmSyncInfo, Sifra, Hash, HashDate)
ZETER_SYNC_RECORD(TSmSyncList, Sifra, Naziv, SM2, SM3, Neaktiven)
ZETER_SYNC_RECORD(TSm2SyncList, Sifra, Naziv, SM1, Neaktiven)
ZETER_SYNC_RECORD(TSm3SyncList, Sifra, Naziv, Neaktiven)
ZETER_SYNC_RECORD(TDelitevPostavka, Sm, Sm2, Sm3, Delez, Hash, HashDate)
ZETER_SYNC_RECORD(TDelitevSyncList, Sifra, Opis, Postavke)
ZETER_SYNC_RECORD(TTipPFSyncInfo, Sifra, Naziv, KontoDebet, KontoKredit, Hash, HashDate)
ZETER_SYNC_RECORD(TTipPFSyncList, Sifra, Naziv, KontoDebet, KontoKredit)
ZETER_SYNC_RECORD(TEPrenosStatus, remoteDatabase, clientDatabase, message, isOk)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TEMAPIMergeDataTableColumns, columnName, columnType, isPrimaryKey,
                                                isAutoId)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TEMAPIMergeDataTableRows, rowValues)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TEMAPIMergeDataTables, rowBatchSize, tableName, tableColumns, tableRows)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TEMAPIMergeData, tables, tablesBase64Zip)

namespace {

// Gives compact text with non-ASCII characters left as UTF-8. The replace handler puts U+FFFD in
// place of invalid UTF-8, where the default would throw.
QByteArray dump(const json& j) {
    const std::string s = j.dump(-1, ' ', false, json::error_handler_t::replace);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

template <class R>
QByteArray sync_list_to_json(const std::vector<R>& list) {
    // Started as an array so that an empty list is written as [] and not as null.
    json j = json::array();
    for (const R& r : list) j.push_back(r);
    return dump(j);
}

template <class R>
std::vector<R> sync_list_from_json(const QByteArray& text) {
    // The parser would reject a blank text, so it is answered here as an empty list.
    if (text.trimmed().isEmpty()) return {};
    std::vector<R> out;
    try {
        // Each element is converted as soon as it is handed over. A CloudRecordError from
        // whole_number or a date passes through the catch below unchanged; only the library's
        // exceptions are reworded.
        read_bounded_json_array(text.constBegin(), text.constEnd(), sizeof(R),
                                [&out](json& e) { out.push_back(list_element<R>(e)); });
    } catch (const json::exception& e) {
        throw CloudRecordError(QStringLiteral("Napaka v odgovoru strežnika: ") + QString::fromUtf8(e.what()));
    }
    return out;
}

// The parser pulls characters from the stream, which makes the UnpackingBuffer inflate the next
// piece. A packing fault therefore reaches the parser as a text that simply stops, and both
// handlers ask the buffer first so that the real cause is reported and not the resulting syntax
// error. Bad Base64 is raised by the constructor, before the try block.
template <class R>
std::vector<R> sync_list_from_packed(const QByteArray& packed) {
    UnpackingBuffer text(packed);
    std::istream in(&text);
    std::vector<R> out;
    try {
        // A blank text is an empty list, as in sync_list_from_json.
        if ((in >> std::ws).peek() != std::char_traits<char>::eof())
            read_bounded_json_array(in, text.produced(), sizeof(R),
                                    [&out](json& e) { out.push_back(list_element<R>(e)); });
    } catch (const json::exception& e) {
        text.raise_if_failed();
        throw CloudRecordError(QStringLiteral("Napaka v odgovoru strežnika: ") + QString::fromUtf8(e.what()));
    } catch (const CloudRecordError&) {
        // A text cut short by a fault of its packing: that fault is the cause.
        text.raise_if_failed();
        throw;
    }
    // Also needed when parsing went well: a fault in the very first piece looks like a blank text
    // and would otherwise return an empty list, and one after the closing bracket would go
    // unnoticed.
    text.raise_if_failed();
    return out;
}

#define ZETER_SYNC_LIST(R)                                                    \
    template QByteArray sync_list_to_json<R>(const std::vector<R>& list);   \
    template std::vector<R> sync_list_from_json<R>(const QByteArray& text); \
    template std::vector<R> sync_list_from_packed<R>(const QByteArray& packed);
// TSm2SyncInfo, TSm3SyncInfo and TDelitevSyncInfo are aliases of TSmSyncInfo and are covered by
// its line; giving them their own would instantiate the same template twice.
ZETER_SYNC_LIST(QString)
ZETER_SYNC_LIST(int)
ZETER_SYNC_LIST(TKontoSyncInfo)
ZETER_SYNC_LIST(TKontoSyncList)
ZETER_SYNC_LIST(TPartnerSyncInfo)
ZETER_SYNC_LIST(TPartnerSyncList)
ZETER_SYNC_LIST(TSmSyncInfo)
ZETER_SYNC_LIST(TSmSyncList)
ZETER_SYNC_LIST(TSm2SyncList)
ZETER_SYNC_LIST(TSm3SyncList)
ZETER_SYNC_LIST(TDelitevSyncList)
ZETER_SYNC_LIST(TTipPFSyncInfo)
ZETER_SYNC_LIST(TTipPFSyncList)
#undef ZETER_SYNC_LIST

QByteArray to_json(const TEMAPIMergeData& data) { return dump(json(data)); }

// Writes the bare array of tables, without the object that TEMAPIMergeData puts around it. The
// parentheses matter, since json{tables} would be read as an initializer list and could nest the
// array once more.
QByteArray tables_to_json(const std::vector<TEMAPIMergeDataTables>& tables) { return dump(json(tables)); }

// The record is built completely before it is assigned, so status keeps its old value when a field
// does not fit. An empty object is accepted and gives the defaults, with isOk false.
bool read_prenos_status(const QByteArray& text, TEPrenosStatus& status) {
    const json j = parse_bounded_json_or_discarded(text.constBegin(), text.constEnd());
    if (j.is_discarded() || !j.is_object()) return false;
    try {
        status = j.get<TEPrenosStatus>();
    } catch (const json::exception&) {
        return false;
    } catch (const CloudRecordError&) {
        return false;
    }
    return true;
}

}  // namespace zeter::cloud
