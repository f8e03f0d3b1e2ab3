/*
 * Recognises a UBL namespace by its fixed head and middle around a free family part, so no family
 * has to be listed. Classifying a URI and deriving a sibling namespace both rest on
 * schema_name_at, which finds where the schema's name begins; the text search works on raw bytes
 * and builds its pattern from the same constants and name table.
 */
#include "einvoice/binding/ubl_namespaces.h"

#include "einvoice/xml/xml_names.h"

namespace zeter::einvoice {

namespace {

constexpr std::string_view k_head = "urn:oasis:names:";
constexpr std::string_view k_middle = ":ubl:schema:xsd:";

struct SchemaName {
    UblSchema schema;
    std::string_view name;
};
constexpr SchemaName k_schemas[] = {
    {UblSchema::Invoice, "Invoice-2"},
    {UblSchema::CreditNote, "CreditNote-2"},
    {UblSchema::Basic, "CommonBasicComponents-2"},
    {UblSchema::Aggregate, "CommonAggregateComponents-2"},
};

std::string_view name_of(UblSchema schema) {
    for (const SchemaName& s : k_schemas)
        if (s.schema == schema) return s.name;
    return {};
}

bool same(std::string_view a, std::string_view b, bool ignore_case) {
    return ignore_case ? a.size() == b.size() && xml::equals_ignoring_ascii_case(a, b) : a == b;
}

// Where the schema's name starts in a UBL namespace; npos when the URI has another shape.
std::size_t schema_name_at(std::string_view uri, bool ignore_case) {
    // The + 1 stands for a family of at least one character, so 16 + 1 + 16 = 33 is the shortest
    // URI that goes on.
    if (uri.size() < k_head.size() + 1 + k_middle.size() || !same(uri.substr(0, k_head.size()), k_head, ignore_case))
        return std::string_view::npos;
    // The first colon after the head ends the family. With the family "specification" it is at 16
    // + 13 = 29, and the name starts at 29 + 16 = 45.
    const std::size_t family_end = uri.find(':', k_head.size());
    if (family_end == std::string_view::npos || family_end == k_head.size()) return std::string_view::npos;
    if (!same(uri.substr(family_end, k_middle.size()), k_middle, ignore_case)) return std::string_view::npos;
    return family_end + k_middle.size();
}

bool family_char(char c) { return c != ':' && c != '"' && c != '\'' && c != '<' && c != '>' && c != ' '; }

}  // namespace

UblSchema ubl_schema_of(std::string_view uri, bool ignore_case) {
    const std::size_t at = schema_name_at(uri, ignore_case);
    if (at == std::string_view::npos) return UblSchema::None;
    const std::string_view name = uri.substr(at);
    for (const SchemaName& s : k_schemas)
        if (same(name, s.name, ignore_case)) return s.schema;
    return UblSchema::None;
}

std::string ubl_namespace_like(std::string_view like, UblSchema schema) {
    const std::size_t at = schema_name_at(like, true);
    if (at == std::string_view::npos || schema == UblSchema::None) return {};
    // Only the shape of like was checked, so it may end in a name that k_schemas lacks; its family
    // and letter case are kept.
    return std::string(like.substr(0, at)) + std::string(name_of(schema));
}

bool contains_ubl_namespace(QByteArrayView text, UblSchema schema) {
    const std::string tail = std::string(k_middle) + std::string(name_of(schema));
    const QByteArrayView wanted(tail.data(), qsizetype(tail.size()));
    const QByteArrayView head(k_head.data(), qsizetype(k_head.size()));
    for (qsizetype at = text.indexOf(wanted); at >= 0; at = text.indexOf(wanted, at + 1)) {
        // The walk back stops at the colon that closes k_head, since family_char refuses colons.
        qsizetype family = at;
        while (family > 0 && family_char(text[family - 1])) --family;
        // The size test keeps sliced from starting before the text.
        if (family < at && family >= head.size() && text.sliced(family - head.size(), head.size()) == head) return true;
    }
    return false;
}

}  // namespace zeter::einvoice
