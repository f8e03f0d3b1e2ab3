#pragma once
// The description of an XML binding as data: each view type with its members in schema
// order (attributes first), each member with its kind and, for children and
// collections, the type of what it holds. XmlView interprets these tables, so a
// binding is one table per schema and no code per type.
//
// Writing a table: one TypeDef per complex type, with the member helpers below, e.g.
//     {"TXMLRacun", "Racun", {attribute("Id"), list("GlavaRacuna", "TXMLGlavaRacuna"), ...}},
//     {"TXMLGlavaRacuna", "GlavaRacuna", {strings("VrstaRacuna", "TXMLVrstaRacunaList", ItemRead::Value),
//                                         text("StroskovnoMesto").read_only()}},
// and collection types with collection_type(). Schema::problems() checks the references.

#include <QStringList>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zeter::einvoice {

enum class MemberKind {
    Text,        // the element's text; never null
    Value,       // the element's text, null when empty
    Integer,     // the element's value as a 32-bit integer
    Real,        // the element's value as a single-precision number
    Attribute,   // the attribute's text
    Child,       // the view of the child element
    Collection,  // the items of a repeated complex child
    Strings,     // the items of a repeated simple child, as strings
    Boolean,     // the element's value as a boolean, written "true" or "false"
    Unsigned,    // the element's value as a 32-bit unsigned integer
};

// How the items of a list of strings (or of a collection type's simple items) are read.
enum class ItemRead { Text, Value, TolerantValue };

struct MemberDef {
    std::string_view name;       // element or attribute name; may carry a prefix ("ds:Signature")
    MemberKind kind = MemberKind::Text;
    std::string_view type;       // Child and Collection: the view type of the child or items
    std::string_view list_class; // Collection and Strings: the list class (default: type + "List")
    ItemRead item_read = ItemRead::Text;
    bool writable = true;

    constexpr MemberDef read_only() const {
        MemberDef m = *this;
        m.writable = false;
        return m;
    }
    bool has_write() const;  // attributes and simple members that are writable
    std::string list_class_name() const;
};

constexpr MemberDef text(std::string_view name) { return {name, MemberKind::Text}; }
constexpr MemberDef value(std::string_view name) { return {name, MemberKind::Value}; }
constexpr MemberDef integer(std::string_view name) { return {name, MemberKind::Integer}; }
constexpr MemberDef real(std::string_view name) { return {name, MemberKind::Real}; }
constexpr MemberDef boolean(std::string_view name) { return {name, MemberKind::Boolean}; }
constexpr MemberDef unsigned_integer(std::string_view name) { return {name, MemberKind::Unsigned}; }
constexpr MemberDef attribute(std::string_view name) { return {name, MemberKind::Attribute}; }
constexpr MemberDef child(std::string_view name, std::string_view type) { return {name, MemberKind::Child, type}; }
constexpr MemberDef list(std::string_view name, std::string_view item_type, std::string_view list_class = {}) {
    return {name, MemberKind::Collection, item_type, list_class};
}
constexpr MemberDef strings(std::string_view name, std::string_view list_class, ItemRead read = ItemRead::Text) {
    return {name, MemberKind::Strings, {}, list_class, read};
}

struct TypeDef {
    std::string_view name;     // "TXMLRacun"; the interface is the same name with I for T
    std::string_view element;  // the element it binds, "Racun"
    std::vector<MemberDef> members;
    // Collection types only: the item element, and its view type (empty: simple items).
    std::string_view item;
    std::string_view item_type;
    ItemRead item_read = ItemRead::Text;

    bool is_collection_type() const { return !item.empty(); }
    // By name; a member whose element name carries a prefix also answers its local name.
    const MemberDef* member(std::string_view member_name) const;
};

TypeDef collection_type(std::string_view name, std::string_view element, std::string_view item,
                        std::string_view item_type, std::vector<MemberDef> attributes = {},
                        ItemRead item_read = ItemRead::Text);

// How child elements are matched against the owner's namespace, and the root's binding.
struct Schema {
    std::string_view name;            // for messages: "e-SLOG 1.x"
    std::string_view root_element;    // "IzdaniRacunEnostavni"
    std::string_view root_namespace;  // empty: the root is matched by name alone
    std::string_view root_type;       // "TXMLIzdaniRacunEnostavni"
    std::vector<TypeDef> types;
    // True when the document element stands in no namespace even though its name carries
    // a prefix (a new document whose prefix was declared after the element was made):
    // its children are then matched by name alone and made without its prefix.
    bool root_in_no_namespace = false;

    Schema(std::string_view name, std::string_view root_element, std::string_view root_namespace,
           std::string_view root_type, std::vector<TypeDef> types);
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;

    const TypeDef* type(std::string_view type_name) const;
    // Unknown type references, duplicate types or members, malformed collection types.
    QStringList problems() const;

private:
    std::unordered_map<std::string_view, const TypeDef*> by_name_;
};

}  // namespace zeter::einvoice
