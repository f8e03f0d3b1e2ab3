/*
 * Converts the platform's records to JSON text and back, driven by one table per record that pairs
 * each key with a struct member. Writing fills a JSON tree through the put_value overloads and
 * dumps it compactly. Reading parses the text, as a whole for an object and element by element for
 * a list, and hands the values to the take_value overloads. The member's type picks the overload,
 * and records and lists recurse through the same tables. Values of the wrong type end in
 * wrong_type, which throws. Date texts have their own parser with a small per-thread cache.
 */
#include "webservices/cloud/cloud_records.h"

#include "core/text/scaled_decimal.h"
#include "core/text/wall_clock.h"
#include "webservices/cloud/bounded_json.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>

namespace zeter::cloud {

// Rethrows the stored exception to get its type back. The pointer must not be null, because
// rethrowing a null one is undefined. CloudError derives from std::exception, so its handler has
// to stand first or its type name would be lost.
QString cloud_error_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudError& e) {
        return e.type_name() + " - " + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("Exception - ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Exception - neznana napaka");
    }
}

// The base class keeps the UTF-8 bytes for what(), while message_ keeps the QString, so message()
// needs no conversion back.
CloudError::CloudError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

namespace {

using json = nlohmann::json;

// Being noreturn, it serves the take_value overloads as a guard: the code after a call can rely on
// the type just tested.
[[noreturn]] void wrong_type(const char* key, const char* expected) {
    throw CloudRecordError(QStringLiteral("Napaka v odgovoru strežnika: vrednost \"%1\" ni %2.")
                               .arg(QString::fromUtf8(key), QString::fromUtf8(expected)));
}

// One mapping row: the key, how the field is written and how it is read (the JSON value
// may be taken apart: its strings are released as they are copied).
template <class R>
struct Field {
    // Only the pointer is stored, so the key must outlive the static tables; the string literals
    // used below do.
    const char* key;
    std::function<void(const R&, json&)> put;
    std::function<void(R&, json&)> take;
};

// Left without a general body: each record supplies its own specialisation, declared before the
// first use that would instantiate it. That is why the tables of nested records stand above those
// of the records holding them.
template <class R>
const std::vector<Field<R>>& fields_of();

// Switch behind the Record concept. A struct that is not listed below does not match the record
// overloads of put_value and take_value, so a new record needs both a line here and a fields_of
// table.
template <class R>
inline constexpr bool is_record = false;
#define ZETER_CLOUD_RECORD(R) \
    template <>               \
    inline constexpr bool is_record<R> = true;
ZETER_CLOUD_RECORD(TDodatnoPolje)
ZETER_CLOUD_RECORD(TAuthRequestParams)
ZETER_CLOUD_RECORD(TAuthRequest)
ZETER_CLOUD_RECORD(TTrrResponse)
ZETER_CLOUD_RECORD(TProdajalnaResponse)
ZETER_CLOUD_RECORD(TEMAPIPartner)
ZETER_CLOUD_RECORD(TEMAPIPartnerZR)
ZETER_CLOUD_RECORD(TEMAPIPartnerVnos)
ZETER_CLOUD_RECORD(TEMAPIPartnerZRVnos)
ZETER_CLOUD_RECORD(TEMAPIDobiAktivnaPolja)
ZETER_CLOUD_RECORD(TSifrantSpremeniSifroRequest)
ZETER_CLOUD_RECORD(TEMAPISifrantUpdateBase)
ZETER_CLOUD_RECORD(TEMAPIPrilogeDokumentVsebina_2)
ZETER_CLOUD_RECORD(TEMAPIPrilogeDokument_2)
ZETER_CLOUD_RECORD(TEMAPIPrilogeArray_2)
ZETER_CLOUD_RECORD(TEMAPIVeza)
ZETER_CLOUD_RECORD(TEMAPIVezaRequest)
#undef ZETER_CLOUD_RECORD

template <class R>
concept Record = is_record<R>;

// Declared ahead because of the mutual recursion: the value overloads call these two for nested
// records, and these two call the value overloads for each field.
template <class R>
void write_record(json& j, const R& r);
// The key is the one under which the record was found, for the error text; it is null for the
// outermost object.
template <class R>
void read_record(json& j, R& r, const char* key);

// Values.
void put_value(json& j, const QString& v) { j = v.toStdString(); }
// The bytes go in as they are, without a conversion; whatever is not valid UTF-8 is replaced only
// when compact() dumps the tree.
void put_value(json& j, const QByteArray& v) { j = std::string(v.constData(), static_cast<std::size_t>(v.size())); }
void put_value(json& j, int v) { j = v; }
void put_value(json& j, qint64 v) { j = static_cast<std::int64_t>(v); }
void put_value(json& j, bool v) { j = v; }
void put_value(json& j, const QDateTime& v) { j = cloud_date_time_text(v).toStdString(); }
// The type held in the variant decides the JSON type, so a number stays a number and a Boolean
// stays a Boolean instead of becoming text.
void put_value(json& j, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        j = nullptr;
        return;
    }
    // Tested ahead of the switch, so that a scaled decimal is written as a number whatever type id
    // its variant carries.
    if (scaled_decimal_of(v)) {  // a NUMERIC beyond a double's digits: the nearest number
        j = v.toDouble();
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: j = v.toBool(); break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong: j = static_cast<std::int64_t>(v.toLongLong()); break;
    // JSON has no NaN or infinity; the library dumps either of them as null.
    case QMetaType::Double:
    case QMetaType::Float: j = v.toDouble(); break;
    case QMetaType::QDateTime: j = cloud_date_time_text(v.toDateTime()).toStdString(); break;
    // Remaining types go out as their text; a plain QDate, for instance, becomes "2024-05-01".
    default: j = v.toString().toStdString(); break;
    }
}
template <Record R>
void put_value(json& j, const R& r) {
    write_record(j, r);
}
template <class T>
void put_value(json& j, const std::vector<T>& list) {
    // Set before the loop so that an empty list is written as [] and not as null.
    j = json::array();
    for (const T& item : list) {
        json e;
        put_value(e, item);
        j.push_back(std::move(e));
    }
}

// Swapping with a temporary gives the memory back at once; clear() would keep the capacity, which
// matters for large Base64 strings.
void release(std::string& s) { std::string().swap(s); }

// A JSON null reads as an empty text. After a successful read the string in the tree is empty, so
// a value can be taken only once.
void take_value(json& j, QString& out, const char* key) {
    if (j.is_null()) {
        out.clear();
        return;
    }
    if (!j.is_string()) wrong_type(key, "besedilo");
    std::string& s = j.get_ref<std::string&>();
    out = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    release(s);
}
void take_value(json& j, QByteArray& out, const char* key) {
    if (j.is_null()) {
        out.clear();
        return;
    }
    if (!j.is_string()) wrong_type(key, "besedilo");
    std::string& s = j.get_ref<std::string&>();
    // Copied byte for byte: Base64 content is not decoded here.
    out = QByteArray(s.data(), static_cast<qsizetype>(s.size()));
    release(s);
}
// One body for int and qint64, with the range taken from the target type: 2147483648 is refused
// for an int field and accepted for a qint64 one. Null reads as 0.
template <class I>
    requires std::is_integral_v<I> && (!std::is_same_v<I, bool>)
void take_value(json& j, I& out, const char* key) {
    if (j.is_null()) {
        out = 0;
        return;
    }
    long double v = 0;
    // The library reports unsigned numbers as integers too, so they are excluded here; read as
    // signed, a value above the signed 64-bit maximum would turn negative.
    if (j.is_number_integer() && !j.is_number_unsigned())
        v = static_cast<long double>(j.get<std::int64_t>());
    else if (j.is_number_unsigned())
        v = static_cast<long double>(j.get<std::uint64_t>());
    else if (j.is_number_float()) {
        const double d = j.get<double>();
        // A number written with a fraction part passes if it is whole: 3.0 gives 3, 3.5 is an
        // error. Infinity equals its own floor, hence the separate finiteness test.
        if (!std::isfinite(d) || std::floor(d) != d) wrong_type(key, "celo število");
        v = d;
    } else {
        wrong_type(key, "število");
    }
    // Must precede the cast, because converting a floating value outside the target's range is
    // undefined.
    if (v < static_cast<long double>(std::numeric_limits<I>::min()) ||
        v > static_cast<long double>(std::numeric_limits<I>::max()))
        wrong_type(key, "število v dovoljenem obsegu");
    out = static_cast<I>(v);
}
void take_value(json& j, bool& out, const char* key) {
    if (j.is_null()) {
        out = false;
        return;
    }
    // Strict: 0, 1 or "true" in place of a JSON Boolean is an error; only null is tolerated, as
    // false.
    if (!j.is_boolean()) wrong_type(key, "logična vrednost");
    out = j.get<bool>();
}
void take_value(json& j, QDateTime& out, const char* key) {
    if (j.is_null()) {
        out = {};
        return;
    }
    if (!j.is_string()) wrong_type(key, "datum in čas");
    const std::optional<QDateTime> v = parse_cloud_date_time(QString::fromStdString(j.get_ref<std::string&>()));
    // Only an unreadable text fails here. An empty one yields a filled optional holding an invalid
    // date-time, and that is stored like any other value.
    if (!v) wrong_type(key, "datum in čas ISO 8601");
    out = *v;
}
// The one overload without a type error: the JSON type found decides what the variant holds.
void take_value(json& j, QVariant& out, const char* key) {
    switch (j.type()) {
    case json::value_t::null: out = QVariant(); break;
    case json::value_t::boolean: out = j.get<bool>(); break;
    case json::value_t::number_integer: out = static_cast<qlonglong>(j.get<std::int64_t>()); break;
    case json::value_t::number_unsigned: out = static_cast<qulonglong>(j.get<std::uint64_t>()); break;
    case json::value_t::number_float: out = j.get<double>(); break;
    case json::value_t::string: {
        QString s;
        take_value(j, s, key);
        out = s;
        break;
    }
    // An object or array is kept as its compact JSON text. Written again by put_value it becomes a
    // JSON string, not the structure it came from.
    default: out = QString::fromStdString(j.dump()); break;
    }
}
template <Record R>
void take_value(json& j, R& r, const char* key) {
    read_record(j, r, key);
}
template <class T>
void take_value(json& j, std::vector<T>& list, const char* key) {
    // The list is replaced, not extended, and a null leaves it empty. An element of the wrong kind
    // is reported under the list's key, without its position.
    list.clear();
    if (j.is_null()) return;
    if (!j.is_array()) wrong_type(key, "seznam");
    list.reserve(j.size());
    for (json& e : j) {
        // Starts from the member defaults, so keys absent from the element keep them.
        T item{};
        take_value(e, item, key);
        list.push_back(std::move(item));
        // Frees this element's tree before the next is converted, so a long list is not held in
        // full in both forms.
        e = nullptr;  // taken
    }
}

// Builds one table row. T is deduced from the member pointer, and that alone chooses the put_value
// and take_value overloads; changing a member's type in the struct therefore changes its JSON type
// too.
template <class R, class T>
Field<R> field(const char* key, T R::*member) {
    return {key, [member](const R& r, json& j) { put_value(j, r.*member); },
            [member, key](R& r, json& j) { take_value(j, r.*member, key); }};
}

template <class R>
void write_record(json& j, const R& r) {
    j = json::object();
    // Indexing creates the key, so empty and zero fields are written as well. The library's
    // default object sorts its keys, so the text does not follow the order of the table.
    for (const Field<R>& f : fields_of<R>()) f.put(r, j[f.key]);
}

template <class R>
void read_record(json& j, R& r, const char* key) {
    if (!j.is_object()) {
        // A nested record is reported by its key; the outermost one has none and gets the general
        // message.
        if (key) wrong_type(key, "objekt");
        throw CloudRecordError(QStringLiteral("Napaka v odgovoru strežnika: odgovor ni objekt JSON."));
    }
    // Walks the table rather than the JSON object. A key that is absent leaves the member
    // untouched, so a record that was already filled keeps its old value there. Keys are compared
    // exactly, including case.
    for (const Field<R>& f : fields_of<R>()) {
        const auto it = j.find(f.key);
        if (it != j.end()) f.take(r, *it);
    }
}

// The mapping tables: one row per field, in the order of the record.
template <>
const std::vector<Field<TDodatnoPolje>>& fields_of() {
    using R = TDodatnoPolje;
    // Built on the first call, which the language makes thread-safe for a local static, and kept
    // to the end of the program, so the returned reference stays valid. The other tables work the
    // same way.
    static const std::vector<Field<R>> f{field("naziv", &R::naziv), field("vrednost", &R::vrednost)};
    return f;
}
template <>
const std::vector<Field<TAuthRequestParams>>& fields_of() {
    using R = TAuthRequestParams;
    static const std::vector<Field<R>> f{field("MerkoDelphi", &R::MerkoDelphi), field("IdBaze", &R::IdBaze)};
    return f;
}
template <>
const std::vector<Field<TAuthRequest>>& fields_of() {
    using R = TAuthRequest;
    // The nested params become an object of their own. A default record gives
    // {"Key":"","params":{"IdBaze":0,"MerkoDelphi":""},"password":"","taxNumber":"","username":"","year":0}.
    static const std::vector<Field<R>> f{field("username", &R::username), field("password", &R::password),
                                         field("taxNumber", &R::taxNumber), field("year", &R::year),
                                         field("Key", &R::Key),           field("params", &R::params)};
    return f;
}
template <>
const std::vector<Field<TTrrResponse>>& fields_of() {
    using R = TTrrResponse;
    static const std::vector<Field<R>> f{field("stevilkaTrr", &R::stevilkaTrr), field("sedezPrejemnika", &R::sedezPrejemnika),
                                         field("bic", &R::bic),                 field("sifraDrzave", &R::sifraDrzave),
                                         field("imeBanke", &R::imeBanke),       field("jeTujRacun", &R::jeTujRacun)};
    return f;
}
template <>
const std::vector<Field<TProdajalnaResponse>>& fields_of() {
    using R = TProdajalnaResponse;
    static const std::vector<Field<R>> f{field("kupec", &R::kupec),   field("sifra", &R::sifra),
                                         field("naziv", &R::naziv),   field("naziv2", &R::naziv2),
                                         field("naslov", &R::naslov), field("posta", &R::posta),
                                         field("drzava", &R::drzava), field("dodatnaPolja", &R::dodatnaPolja)};
    return f;
}
template <>
const std::vector<Field<TEMAPIPartner>>& fields_of() {
    using R = TEMAPIPartner;
    // The deepest nesting on the partner side: each entry of prodajalne has its own dodatnaPolja
    // list. The unusual case of the loG_ keys is part of the key and must stay.
    static const std::vector<Field<R>> f{
        field("sifra", &R::sifra),
        field("naziv", &R::naziv),
        field("naziv2", &R::naziv2),
        field("naslov", &R::naslov),
        field("posta", &R::posta),
        field("drzava", &R::drzava),
        field("davcniZavezanec", &R::davcniZavezanec),
        field("ident", &R::ident),
        field("davcna", &R::davcna),
        field("tip", &R::tip),
        field("maticna", &R::maticna),
        field("telefon", &R::telefon),
        field("telefaks", &R::telefaks),
        field("email", &R::email),
        field("gsm", &R::gsm),
        field("sektor", &R::sektor),
        field("dodatnaPolja", &R::dodatnaPolja),
        field("trr", &R::trr),
        field("prodajalne", &R::prodajalne),
        field("loG_AUTO_ID", &R::loG_AUTO_ID),
        field("loG_SIFRA_OLD", &R::loG_SIFRA_OLD),
        field("loG_DATUM", &R::loG_DATUM),
        field("loG_TIP", &R::loG_TIP),
    };
    return f;
}
template <>
const std::vector<Field<TEMAPIPartnerZR>>& fields_of() {
    using R = TEMAPIPartnerZR;
    // The same keys as in the TTrrResponse table, but for a separate type: a key changed in one
    // table does not change in the other.
    static const std::vector<Field<R>> f{field("stevilkaTrr", &R::stevilkaTrr), field("sedezPrejemnika", &R::sedezPrejemnika),
                                         field("bic", &R::bic),                 field("sifraDrzave", &R::sifraDrzave),
                                         field("imeBanke", &R::imeBanke),       field("jeTujRacun", &R::jeTujRacun)};
    return f;
}
template <>
const std::vector<Field<TEMAPIPartnerVnos>>& fields_of() {
    using R = TEMAPIPartnerVnos;
    // tipStevilcenja is written even when it is 0, so the numbering choice is always explicit in
    // the text.
    static const std::vector<Field<R>> f{
        field("tipStevilcenja", &R::tipStevilcenja),
        field("sifra", &R::sifra),
        field("naziv", &R::naziv),
        field("naziv2", &R::naziv2),
        field("naslov", &R::naslov),
        field("posta", &R::posta),
        field("drzava", &R::drzava),
        field("maticna", &R::maticna),
        field("tip", &R::tip),
        field("davcna", &R::davcna),
        field("davcniZavezanec", &R::davcniZavezanec),
        field("ident", &R::ident),
        field("telefon", &R::telefon),
        field("telefaks", &R::telefaks),
        field("gsm", &R::gsm),
        field("email", &R::email),
        field("sektor", &R::sektor),
        field("dodatnaPolja", &R::dodatnaPolja),
        field("trr", &R::trr),
    };
    return f;
}
template <>
const std::vector<Field<TEMAPIPartnerZRVnos>>& fields_of() {
    using R = TEMAPIPartnerZRVnos;
    // Here the account fields lie flat beside the partner number, not in a trr list as in
    // TEMAPIPartnerVnos.
    static const std::vector<Field<R>> f{field("partner", &R::partner),         field("stevilkaTrr", &R::stevilkaTrr),
                                         field("sedezPrejemnika", &R::sedezPrejemnika), field("bic", &R::bic),
                                         field("sifraDrzave", &R::sifraDrzave), field("imeBanke", &R::imeBanke),
                                         field("jeTujRacun", &R::jeTujRacun)};
    return f;
}
template <>
const std::vector<Field<TEMAPIDobiAktivnaPolja>>& fields_of() {
    using R = TEMAPIDobiAktivnaPolja;
    // ImePrograma has a capital first letter here and a small one in TEMAPIPrilogeDokument_2;
    // since lookup is exact, the two spellings must not be unified.
    static const std::vector<Field<R>> f{field("ImePrograma", &R::ImePrograma), field("tabela", &R::tabela),
                                         field("polje", &R::polje),             field("labela", &R::labela),
                                         field("sifrant", &R::sifrant),         field("tip", &R::tip),
                                         field("dolzina", &R::dolzina),         field("mozniVnos", &R::mozniVnos)};
    return f;
}
template <>
const std::vector<Field<TSifrantSpremeniSifroRequest>>& fields_of() {
    using R = TSifrantSpremeniSifroRequest;
    static const std::vector<Field<R>> f{field("tabela", &R::tabela), field("poljeSifra", &R::poljeSifra),
                                         field("sifraFrom", &R::sifraFrom), field("sifraTo", &R::sifraTo)};
    return f;
}
template <>
const std::vector<Field<TEMAPISifrantUpdateBase>>& fields_of() {
    using R = TEMAPISifrantUpdateBase;
    static const std::vector<Field<R>> f{field("sifra", &R::sifra), field("dodatnaPolja", &R::dodatnaPolja)};
    return f;
}
template <>
const std::vector<Field<TEMAPIPrilogeDokumentVsebina_2>>& fields_of() {
    using R = TEMAPIPrilogeDokumentVsebina_2;
    // The two Base64 members are QByteArray, which holds one byte per character where a QString
    // would take two.
    static const std::vector<Field<R>> f{
        field("autoId", &R::autoId),
        field("idDok", &R::idDok),
        field("stran", &R::stran),
        field("nazivDatoteke", &R::nazivDatoteke),
        field("ocrTekst", &R::ocrTekst),
        field("ocrPozicijeAsBase64", &R::ocrPozicijeAsBase64),
        field("crtnaKoda", &R::crtnaKoda),
        field("izvornaDatoteka", &R::izvornaDatoteka),
        field("tipPriloge", &R::tipPriloge),
        field("vsebinaAsBase64", &R::vsebinaAsBase64),
    };
    return f;
}
template <>
const std::vector<Field<TEMAPIPrilogeDokument_2>>& fields_of() {
    using R = TEMAPIPrilogeDokument_2;
    // A null datUra does not survive a round trip: it is read as an invalid date-time, which is
    // written as the zero date.
    static const std::vector<Field<R>> f{
        field("idDok", &R::idDok),
        field("crtnaKoda", &R::crtnaKoda),
        field("zaporedna", &R::zaporedna),
        field("datUra", &R::datUra),
        field("razporejen", &R::razporejen),
        field("revizija", &R::revizija),
        field("steviloStrani", &R::steviloStrani),
        field("shranjen", &R::shranjen),
        field("vezaMapa", &R::vezaMapa),
        field("sifraMapa", &R::sifraMapa),
        field("uporabnik", &R::uporabnik),
        field("postaja", &R::postaja),
        field("eHrambaId", &R::eHrambaId),
        field("imePrograma", &R::imePrograma),
        field("opomba", &R::opomba),
        field("dokumentVsebina", &R::dokumentVsebina),
    };
    return f;
}
template <>
const std::vector<Field<TEMAPIPrilogeArray_2>>& fields_of() {
    using R = TEMAPIPrilogeArray_2;
    // The list is wrapped in an object, {"dokumenti":[...]}; a bare array is refused by
    // read_record.
    static const std::vector<Field<R>> f{field("dokumenti", &R::dokumenti)};
    return f;
}
template <>
const std::vector<Field<TEMAPIVeza>>& fields_of() {
    using R = TEMAPIVeza;
    static const std::vector<Field<R>> f{field("Stevilka", &R::Stevilka), field("Leto", &R::Leto),
                                         field("Tip", &R::Tip),           field("Stevilka2", &R::Stevilka2),
                                         field("VrstaKnjige", &R::VrstaKnjige)};
    return f;
}
template <>
const std::vector<Field<TEMAPIVezaRequest>>& fields_of() {
    using R = TEMAPIVezaRequest;
    static const std::vector<Field<R>> f{field("Request", &R::Request)};
    return f;
}

template <class R>
QByteArray compact(const R& r) {
    json j;
    write_record(j, r);
    const std::string text = j.dump(-1, ' ', false, json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

json parse(QByteArray& text) {
    json j = parse_bounded_json(text.constBegin(), text.constEnd());
    text = QByteArray();  // the tree holds it now
    return j;
}

// Fields are stored one by one, so when a later value throws, the record is left partly filled.
template <class R>
void read_object(QByteArray& text, R& r) {
    json j = parse(text);
    read_record(j, r, nullptr);
}

// Element by element: only one element's tree is held beside the records made so far.
template <class R>
void read_array(QByteArray& text, std::vector<R>& list) {
    list.clear();
    read_bounded_json_array(text.constBegin(), text.constEnd(), sizeof(R), [&list](json& e) {
        R item{};
        // The "[]" stands in the error text for an element that is not an object; a wrong value
        // inside an element is named by its own key. Records read before the error stay in the
        // list.
        read_record(e, item, "[]");
        list.push_back(std::move(item));
    });
    // Only now, because the reader works directly on the bytes of the text.
    text = QByteArray();
}

}  // namespace

// Thin overloads around the templates, so callers need neither the tables nor the JSON library. A
// further record to be sent needs its own line here.
QByteArray to_json(const TAuthRequest& r) { return compact(r); }
QByteArray to_json(const TEMAPIPartnerVnos& r) { return compact(r); }
QByteArray to_json(const TEMAPIPartnerZRVnos& r) { return compact(r); }
QByteArray to_json(const TSifrantSpremeniSifroRequest& r) { return compact(r); }
QByteArray to_json(const TEMAPISifrantUpdateBase& r) { return compact(r); }
QByteArray to_json(const TEMAPIVezaRequest& r) { return compact(r); }
QByteArray to_json(const TEMAPIPartner& r) { return compact(r); }
QByteArray to_json(const TEMAPIPrilogeArray_2& r) { return compact(r); }

// Taken by value: the early release of the text frees memory only if the caller moved its array
// in, because a copied QByteArray shares the bytes with the original.
void from_json(QByteArray text, TEMAPIPartnerVnos& r) { read_object(text, r); }
void from_json(QByteArray text, TEMAPIPrilogeArray_2& r) { read_object(text, r); }
void from_json(QByteArray text, TEMAPIPartner& r) { read_object(text, r); }
void from_json(QByteArray text, std::vector<TEMAPIPartner>& r) { read_array(text, r); }
void from_json(QByteArray text, std::vector<TEMAPIDobiAktivnaPolja>& r) { read_array(text, r); }

// The "Z" is appended without any conversion: a stored 14:30 is written as 14:30:00.000Z whatever
// the zone of the value.
QString cloud_date_time_text(const QDateTime& value) {
    const QDateTime v = value.isValid() ? value : wall_clock(QDate(1899, 12, 30));
    return v.date().toString(QStringLiteral("yyyy-MM-dd")) + u'T' + v.time().toString(QStringLiteral("HH:mm:ss.zzz")) +
           u'Z';
}

namespace {

std::optional<QDateTime> parse_date_time_text(const QString& text) {
    // A filled optional with an invalid date-time, to be told apart from nullopt, which means
    // unreadable.
    if (text.trimmed().isEmpty()) return QDateTime();
    // Groups 1 to 3 are the date, 4 to 7 the time with its fraction, 8 the whole zone, 9 to 11 the
    // sign, hours and minutes of an offset. Group 9 stays empty for "Z" and for no zone.
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?(Z|([+-])(\d{2})(?::?(\d{2}))?)?$)"));
    const QRegularExpressionMatch m = iso.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Padded and cut to milliseconds: "5" gives 500, "1234567" gives 123 without rounding, no
    // fraction gives 000.
    const QString fraction = (m.captured(7) + QStringLiteral("000")).left(3);
    // Groups that did not match convert to 0, so a date alone becomes midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), fraction.toInt());
    // The pattern checks digits only; 2024-02-30 or an hour of 24 gets this far and is refused
    // here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    if (m.captured(9).isEmpty()) return QDateTime(date, time);  // no zone or "Z": as it stands
    // An explicit offset: the value is brought to UTC, the time the platform's "Z" texts give.
    const int hours = m.captured(10).toInt();
    const int minutes = m.captured(11).toInt();
    if (hours > 23 || minutes > 59) return std::nullopt;
    // Signed seconds east of UTC: "+05:00" gives 18000, "-0130" gives -5400.
    const int offset = (hours * 3600 + minutes * 60) * (m.captured(9) == u"-" ? -1 : 1);
    // The offset is subtracted, so 2024-05-01T01:30:00+05:00 becomes 2024-04-30 20:30. Calculating
    // in UTC keeps daylight-saving changes of the local zone out of the sum.
    const QDateTime utc = QDateTime(date, time, QTimeZone::utc()).addSecs(-offset);
    // Rebuilt from date and time alone, so that both ways out return the same kind of value, with
    // UTC digits and no UTC mark.
    return QDateTime(utc.date(), utc.time());
}

// The last texts read and their values, per thread. A list stamps many records with one
// time, and every local date-time costs a look-up of the system's time zone (a call of
// mktime and a stat of its file).
struct ParsedDates {
    static constexpr int kSize = 8;
    QString text[kSize];
    std::optional<QDateTime> value[kSize];
    // used counts the filled slots; next is the slot to be written next, which in a full cache
    // holds the oldest entry.
    int used = 0, next = 0;
};

}  // namespace

// The cache belongs to the thread, so no lock is needed. Texts are compared before trimming, so
// the same time with a blank around it takes a slot of its own.
std::optional<QDateTime> parse_cloud_date_time(const QString& text) {
    thread_local ParsedDates recent;
    // The limit is used and not kSize: an unfilled slot has a null text, which equals an empty
    // one, and would answer an empty text with nullopt.
    for (int i = 0; i < recent.used; ++i)
        if (recent.text[i] == text) return recent.value[i];
    std::optional<QDateTime> value = parse_date_time_text(text);
    recent.text[recent.next] = text;
    // Unreadable texts are remembered as well, as nullopt.
    recent.value[recent.next] = value;
    // Wraps round: after slot 7 comes slot 0, while used stays at 8.
    recent.next = (recent.next + 1) % ParsedDates::kSize;
    recent.used = std::min(recent.used + 1, ParsedDates::kSize);
    return value;
}

}  // namespace zeter::cloud
