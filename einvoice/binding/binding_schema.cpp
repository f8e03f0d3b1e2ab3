/*
 * Answers lookups on the binding tables and checks them for mistakes. A Schema takes over its list
 * of TypeDefs and indexes it by type name; Schema::type() finds a type through that index, and
 * TypeDef::member() then finds a member inside it by a linear scan. Names are string views, so the
 * characters behind them must outlive the schema. Building a Schema validates nothing: problems()
 * is a separate call that returns one message per mistake and an empty list for a consistent
 * table.
 */
#include "einvoice/binding/binding_schema.h"

#include <QString>

#include <set>

namespace zeter::einvoice {

namespace {
QString schema_text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

bool MemberDef::has_write() const {
    // Children and both sorts of list never report a write, whatever their writable flag says, so
    // read_only() only makes a difference on the other kinds.
    switch (kind) {
    case MemberKind::Child:
    case MemberKind::Collection:
    case MemberKind::Strings:
        return false;
    default:
        return writable;
    }
}

std::string MemberDef::list_class_name() const {
    if (!list_class.empty()) return std::string(list_class);
    if (kind == MemberKind::Collection) return std::string(type) + "List";
    return {};
}

const MemberDef* TypeDef::member(std::string_view member_name) const {
    for (const MemberDef& m : members)
        if (m.name == member_name) return &m;
    // The second pass lets an exact name win wherever it stands: "Signature" finds "ds:Signature"
    // only if no member is called plain "Signature".
    for (const MemberDef& m : members) {
        const auto colon = m.name.find(':');
        if (colon != std::string_view::npos && m.name.substr(colon + 1) == member_name) return &m;
    }
    return nullptr;
}

TypeDef collection_type(std::string_view name, std::string_view element, std::string_view item,
                        std::string_view item_type, std::vector<MemberDef> attributes, ItemRead item_read) {
    TypeDef t{name, element, std::move(attributes)};
    t.item = item;
    t.item_type = item_type;
    t.item_read = item_read;
    return t;
}

Schema::Schema(std::string_view schema_name, std::string_view root_el, std::string_view root_ns,
               std::string_view root_t, std::vector<TypeDef> all)
    : name(schema_name), root_element(root_el), root_namespace(root_ns), root_type(root_t), types(std::move(all)) {
    // The index points into types, which must therefore not grow or be reordered afterwards; a
    // copied Schema would point into the original's list. emplace keeps the first of two types
    // with equal names.
    for (const TypeDef& t : types) by_name_.emplace(t.name, &t);
}

const TypeDef* Schema::type(std::string_view type_name) const {
    const auto it = by_name_.find(type_name);
    return it == by_name_.end() ? nullptr : it->second;
}

QStringList Schema::problems() const {
    QStringList out;
    if (!type(root_type)) out << QStringLiteral("root type %1 is missing").arg(schema_text(root_type));
    std::set<std::string_view> seen;
    for (const TypeDef& t : types) {
        if (!seen.insert(t.name).second) out << QStringLiteral("type %1 is defined twice").arg(schema_text(t.name));
        std::set<std::string_view> members;
        for (const MemberDef& m : t.members) {
            if (!members.insert(m.name).second)
                out << QStringLiteral("%1.%2 is defined twice").arg(schema_text(t.name), schema_text(m.name));
            // Only these two kinds are followed through type(); on other kinds a type name is
            // reported as a mistake.
            const bool needs_type = m.kind == MemberKind::Child || m.kind == MemberKind::Collection;
            if (needs_type && !type(m.type))
                out << QStringLiteral("%1.%2 refers to the unknown type %3").arg(schema_text(t.name), schema_text(m.name), schema_text(m.type));
            if (!needs_type && !m.type.empty())
                out << QStringLiteral("%1.%2 is simple but names a type").arg(schema_text(t.name), schema_text(m.name));
            if (m.kind == MemberKind::Strings && m.list_class.empty())
                out << QStringLiteral("%1.%2 has no list class").arg(schema_text(t.name), schema_text(m.name));
            if (t.is_collection_type() && m.kind != MemberKind::Attribute)
                out << QStringLiteral("collection type %1 has the element member %2").arg(schema_text(t.name), schema_text(m.name));
        }
        if (t.is_collection_type() && !t.item_type.empty() && !type(t.item_type))
            out << QStringLiteral("collection type %1 has the unknown item type %2").arg(schema_text(t.name), schema_text(t.item_type));
    }
    return out;
}

}  // namespace zeter::einvoice
