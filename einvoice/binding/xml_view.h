#pragma once
// Typed views interpreted from a binding's tables. A view wraps one element and copies
// nothing: every read and write goes to that element. Members are named as in the
// schema; a name the view's type does not have is a program error (XmlError
// UnknownMember), as is using a member as another kind.
//
// Lookups: a member's element is the first child whose qualified or local name is the
// member name; when the owner has a namespace of its own, only children whose effective
// namespace equals it (ignoring ASCII case) qualify. A member that is absent on read is
// appended empty (with the owner's prefix), so reads never fail for want of an element,
// and the in-memory document grows by what was read.

#include "einvoice/binding/binding_schema.h"
#include "einvoice/xml/xml_document.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace zeter::einvoice {

class XmlList;

class XmlView {
public:
    XmlView() = default;
    XmlView(XmlDocumentPtr doc, const Schema* schema, const TypeDef* type, pugi::xml_node node);

    bool is_null() const { return !node_; }
    const TypeDef& type() const { return *type_; }
    const Schema& schema() const { return *schema_; }
    pugi::xml_node node() const { return node_; }
    const XmlDocumentPtr& document() const { return doc_; }

    QString text(std::string_view member) const;
    // Null for an empty element; value() converts null under strict_null_conversion.
    std::optional<QString> value_or_null(std::string_view member) const;
    QString value(std::string_view member) const;
    qint32 integer(std::string_view member) const;
    float real(std::string_view member) const;
    bool boolean(std::string_view member) const;
    quint32 unsigned_integer(std::string_view member) const;
    QString attribute(std::string_view member) const;
    XmlView child(std::string_view member) const;
    XmlList list(std::string_view member) const;  // Collection or Strings
    XmlList items() const;                         // the items of a collection type

    void set_text(std::string_view member, const QString& text) const;  // Text and Value
    void set_integer(std::string_view member, qint32 v) const;
    void set_real(std::string_view member, float v) const;
    void set_boolean(std::string_view member, bool v) const;
    void set_unsigned(std::string_view member, quint32 v) const;
    void set_attribute(std::string_view member, const QString& text) const;

private:
    const MemberDef& member(std::string_view name, std::initializer_list<MemberKind> kinds) const;
    pugi::xml_node element_of(const MemberDef& m) const;
    std::optional<QString> value_of(std::string_view name, MemberKind kind) const;

    XmlDocumentPtr doc_;
    const Schema* schema_ = nullptr;
    const TypeDef* type_ = nullptr;
    mutable pugi::xml_node node_;  // a handle; writing through it changes the document, not the view
};

// A live collection: its items are the owner's children that bear the item name, in
// document order, counted anew on every call.
class XmlList {
public:
    XmlList() = default;
    XmlList(XmlDocumentPtr doc, const Schema* schema, pugi::xml_node owner, std::string_view item_name,
            const TypeDef* item_type, ItemRead item_read);

    int count() const;
    std::vector<pugi::xml_node> item_nodes() const;
    // Complex items. Throws XmlError (ListIndex) outside 0..count-1.
    XmlView item(int index) const;
    std::vector<XmlView> all() const;
    XmlView add() const;                // appended as the owner's last child
    XmlView insert(int position) const; // before the owner's child node at position (all kinds counted)
    // Simple items: read as text or value as the list says.
    QString string_item(int index) const;
    pugi::xml_node add_string(const QString& text) const;
    pugi::xml_node insert_string(int position, const QString& text) const;
    void remove(int index) const;

    bool is_simple() const { return item_type_ == nullptr; }

private:
    pugi::xml_node node_at(int index) const;
    pugi::xml_node new_item(int position) const;
    bool is_item(pugi::xml_node child) const;
    bool owner_in_no_namespace() const;

    XmlDocumentPtr doc_;
    const Schema* schema_ = nullptr;
    mutable pugi::xml_node owner_;
    std::string_view item_name_;
    const TypeDef* item_type_ = nullptr;
    ItemRead item_read_ = ItemRead::Text;
    std::string_view owner_namespace_;
};

// Binds the document element to the schema's root type. A document without one gets an
// empty root element (in the root namespace, if the schema names one). Throws XmlError
// (InterfaceCast) when the document element is not the root: another name, or, where
// the schema names a namespace, another effective namespace (ASCII case ignored).
XmlView bind_root(const XmlDocumentPtr& doc, const Schema& schema);

// The lookup of a member's element, without appending: the first child named so whose
// effective namespace, when the owner has one of its own, equals the owner's.
// An owner in no namespace (see Schema::root_in_no_namespace) matches by name alone.
pugi::xml_node find_member_element(pugi::xml_node owner, std::string_view name, bool owner_in_no_namespace = false);
// Appends an empty element of that name; an unprefixed name takes the owner's prefix,
// unless the owner stands in no namespace.
pugi::xml_node append_member_element(pugi::xml_node owner, std::string_view name,
                                     pugi::xml_node before = pugi::xml_node(), bool owner_in_no_namespace = false);
// True when the node is the document element of a schema whose root is in no namespace.
bool in_no_namespace(const Schema* schema, pugi::xml_node node);

}  // namespace zeter::einvoice
