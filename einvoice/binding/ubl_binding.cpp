#include "einvoice/binding/ubl_binding.h"

#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"
#include "einvoice/xml/xml_text.h"

#include <QIODevice>

#include <algorithm>
#include <string>

namespace zeter::einvoice {

using xml::to_qstring;

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a == b || xml::equals_ignoring_ascii_case(a, b));
}

// The first child element named so (qualified or local name, ASCII case ignored) whose
// effective namespace is the namespace (ASCII case ignored).
pugi::xml_node find_in(pugi::xml_node parent, std::string_view name, std::string_view ns) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view qualified = c.name();
        const std::string_view local = xml::local_name(qualified);
        if (!same_ignoring_case(local, name) && !same_ignoring_case(qualified, name)) continue;
        if (same_ignoring_case(xml::effective_namespace(c), ns)) return c;
    }
    return {};
}

bool declares_namespace(pugi::xml_node element) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const char* n = a.name();
        if (n[0] == 'x' && n[1] == 'm' && n[2] == 'l' && n[3] == 'n' && n[4] == 's' && (n[5] == 0 || n[5] == ':'))
            return true;
    }
    return false;
}

UblChildren::Ns class_of(std::string_view uri) {
    if (uri == k_ubl_aggregate_namespace) return UblChildren::Ns::AggregateExactly;
    if (same_ignoring_case(uri, k_ubl_basic_namespace)) return UblChildren::Ns::Basic;
    if (same_ignoring_case(uri, k_ubl_aggregate_namespace)) return UblChildren::Ns::Aggregate;
    return UblChildren::Ns::Other;
}

// Local name and own namespace, both exactly.
bool is_aggregate_named(pugi::xml_node c, std::string_view name) {
    return c.type() == pugi::node_element && xml::local_name(c) == name &&
           xml::namespace_uri(c) == k_ubl_aggregate_namespace;
}

// Appends prefix:name, declaring the prefix on the new element when it is not already
// bound to the namespace there; no new prefix is generated.
pugi::xml_node append_prefixed(pugi::xml_node parent, std::string_view prefix, std::string_view name,
                               std::string_view ns, pugi::xml_node before = pugi::xml_node()) {
    const std::string qualified = std::string(prefix) + ":" + std::string(name);
    pugi::xml_node n = before ? parent.insert_child_before(qualified.c_str(), before) : parent.append_child(qualified.c_str());
    if (xml::resolve_prefix(n, prefix) != ns)
        n.append_attribute(("xmlns:" + std::string(prefix)).c_str()).set_value(std::string(ns).c_str());
    return n;
}

bool in_table(const std::vector<std::string_view>& table, std::string_view name) {
    return std::find(table.begin(), table.end(), name) != table.end();
}

}  // namespace

UblChildKind ubl_child_kind(pugi::xml_node element) {
    if (element.type() != pugi::node_element) return UblChildKind::Plain;
    const std::string_view ns = xml::effective_namespace(element);
    const std::string_view local = xml::local_name(element);
    if (xml::equals_ignoring_ascii_case(ns, k_ubl_basic_namespace) && in_table(ubl_basic_names(), local))
        return UblChildKind::Value;
    if (xml::equals_ignoring_ascii_case(ns, k_ubl_aggregate_namespace) && in_table(ubl_aggregate_names(), local))
        return UblChildKind::Node;
    return UblChildKind::Plain;
}

// Values.

QString TXMLUBLValue::LocalName() const { return to_qstring(xml::local_name(node_)); }
QString TXMLUBLValue::NamespaceURI() const { return to_qstring(xml::namespace_uri(node_)); }

std::optional<QString> TXMLUBLValue::NodeValue() const { return xml::element_value(node_); }

QString TXMLUBLValue::Value() const {
    if (!node_.first_child()) node_.append_child(pugi::node_pcdata);
    return xml::null_to_text(xml::element_value(node_));
}

void TXMLUBLValue::SetValue(const QString& value) const { xml::set_element_text(node_, value); }

QString TXMLUBLValue::Attribute(std::string_view name) const {
    const std::string key(name);
    pugi::xml_attribute a = node_.attribute(key.c_str());
    if (!a) a = node_.append_attribute(key.c_str());
    return to_qstring(a.value());
}

void TXMLUBLValue::SetAttribute(std::string_view name, const QString& value) const {
    const std::string key(name);
    pugi::xml_attribute a = node_.attribute(key.c_str());
    if (!a) a = node_.append_attribute(key.c_str());
    a.set_value(value.toUtf8().constData());
}

// Nodes.

QString TXMLUBLNode::LocalName() const { return to_qstring(xml::local_name(node_)); }
QString TXMLUBLNode::NamespaceURI() const { return to_qstring(xml::namespace_uri(node_)); }

TXMLUBLValue TXMLUBLNode::FindBasicValue(std::string_view name) const {
    if (!node_) return {};
    const pugi::xml_node found = find_in(node_, name, k_ubl_basic_namespace);
    return found ? TXMLUBLValue(doc_, found) : TXMLUBLValue();
}

TXMLUBLValue TXMLUBLNode::BasicValue(std::string_view name) const {
    if (TXMLUBLValue v = FindBasicValue(name)) return v;
    if (!node_) return {};
    return TXMLUBLValue(doc_, append_prefixed(node_, "cbc", name, k_ubl_basic_namespace));
}

TXMLUBLNode TXMLUBLNode::FindAggregate(std::string_view name) const {
    if (!node_) return {};
    const pugi::xml_node found = find_in(node_, name, k_ubl_aggregate_namespace);
    return found ? TXMLUBLNode(doc_, found) : TXMLUBLNode();
}

TXMLUBLNode TXMLUBLNode::AddAggregate(std::string_view name) const {
    if (!node_) return {};
    return TXMLUBLNode(doc_, append_prefixed(node_, "cac", name, k_ubl_aggregate_namespace));
}

TXMLUBLNode TXMLUBLNode::Aggregate(std::string_view name) const {
    if (TXMLUBLNode n = FindAggregate(name)) return n;
    return AddAggregate(name);
}

int TXMLUBLNode::AggregateCount(std::string_view name) const {
    int n = 0;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        if (is_aggregate_named(c, name)) ++n;
    return n;
}

TXMLUBLNode TXMLUBLNode::AggregateAt(std::string_view name, int index) const {
    if (index < 0) return {};
    int n = 0;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        if (is_aggregate_named(c, name) && n++ == index) return TXMLUBLNode(doc_, c);
    return {};
}

void TXMLUBLNode::DeleteAggregateAt(std::string_view name, int index) const {
    if (index < 0) return;
    int n = 0;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        if (is_aggregate_named(c, name) && n++ == index) {
            node_.remove_child(c);
            return;
        }
}

std::vector<TXMLUBLNode> TXMLUBLNode::Aggregates(std::string_view name) const {
    std::vector<TXMLUBLNode> out;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        if (is_aggregate_named(c, name)) out.emplace_back(doc_, c);
    return out;
}

// One walk over the children.

// What the prefix means at the node itself, resolved once and passed on to the walks of
// children that declare nothing.
const UblChildren::Bound& UblChildren::bound_at_node(std::string_view prefix) {
    for (int i = 0; i < bound_count_; ++i) {
        const Bound& b = bound_[i];
        if (b.prefix_size == prefix.size() && std::equal(prefix.begin(), prefix.end(), b.prefix)) return b;
    }
    const std::string_view uri = xml::resolve_prefix(node_, prefix);
    Bound b{prefix.data(), prefix.size(), class_of(uri), uri.empty()};
    if (bound_count_ == 4) bound_count_ = 3;  // a fifth prefix replaces the fourth
    bound_[bound_count_] = b;
    return bound_[bound_count_++];
}

void UblChildren::add(const Entry& e) {
    if (count_ < k_inline) inline_[count_++] = e;
    else more_.push_back(e);
}

template <class F>
void UblChildren::for_each(F f) const {
    for (int i = 0; i < count_; ++i)
        if (f(inline_[i])) return;
    for (const Entry& e : more_)
        if (f(e)) return;
}

UblChildren::UblChildren(pugi::xml_node node, const UblChildren* parent) : node_(node) {
    if (!node) return;
    if (parent && !declares_namespace(node)) {
        bound_count_ = parent->bound_count_;
        std::copy(parent->bound_, parent->bound_ + bound_count_, bound_);
    }
    Ns node_effective = Ns::Other;
    bool node_effective_known = false;

    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view qualified = c.name();
        const std::string_view local = xml::local_name(qualified);
        const std::string_view prefix = qualified.size() == local.size()
                                            ? std::string_view()
                                            : qualified.substr(0, qualified.size() - local.size() - 1);
        Ns own;
        bool own_empty;
        if (declares_namespace(c)) {
            const std::string_view uri = xml::resolve_prefix(c, prefix);
            own = class_of(uri);
            own_empty = uri.empty();
        } else {
            // Without declarations of its own, a child's prefix means what it means here.
            const Bound& b = bound_at_node(prefix);
            own = b.ns;
            own_empty = b.empty;
        }
        Ns effective = own;
        if (own_empty) {
            if (!node_effective_known) {
                node_effective = class_of(xml::effective_namespace(node));
                node_effective_known = true;
            }
            effective = node_effective;
        }
        Entry e;
        e.node = c.internal_object();
        e.qualified = qualified.data();
        e.qualified_size = (unsigned short)std::min<std::size_t>(qualified.size(), 0xFFFF);
        e.local_offset = (unsigned short)std::min<std::size_t>(qualified.size() - local.size(), e.qualified_size);
        e.own = own;
        e.effective = effective == Ns::AggregateExactly ? Ns::Aggregate : effective;
        add(e);
    }
}

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Most names differ in length or in their first letter; those are told apart first.
bool entry_named(const UblChildren::Entry& e, std::string_view name) {
    const std::string_view local = e.local();
    if (local.size() == name.size() && !name.empty() && lower(local[0]) == lower(name[0]) &&
        same_ignoring_case(local, name))
        return true;
    return e.local_offset != 0 && same_ignoring_case(e.name(), name);
}

bool own_is_basic(const UblChildren::Entry& e) { return e.own == UblChildren::Ns::Basic; }
}  // namespace

pugi::xml_node UblChildren::find_basic(std::string_view name) const {
    pugi::xml_node found;
    for_each([&](const Entry& e) {
        if (e.effective != Ns::Basic || !entry_named(e, name)) return false;
        found = pugi::xml_node(e.node);
        return true;
    });
    return found;
}

pugi::xml_node UblChildren::find_aggregate(std::string_view name) const {
    pugi::xml_node found;
    for_each([&](const Entry& e) {
        if (e.effective != Ns::Aggregate || !entry_named(e, name)) return false;
        found = pugi::xml_node(e.node);
        return true;
    });
    return found;
}

std::vector<pugi::xml_node> UblChildren::aggregates(std::string_view name) const {
    std::vector<pugi::xml_node> out;
    for_each([&](const Entry& e) {
        if (e.own == Ns::AggregateExactly && e.local() == name) out.emplace_back(e.node);
        return false;
    });
    return out;
}

std::vector<pugi::xml_node> UblChildren::own_basic(std::string_view name) const {
    std::vector<pugi::xml_node> out;
    for_each([&](const Entry& e) {
        if (own_is_basic(e) && same_ignoring_case(e.local(), name)) out.emplace_back(e.node);
        return false;
    });
    return out;
}

// Collections of a root.

bool TXMLUBLNodeList::is_item(pugi::xml_node c) const {
    if (c.type() != pugi::node_element) return false;
    const std::string_view name = xml::qualified_name(c);
    if (!xml::prefix_of(name).empty())
        return xml::local_name(name) == item_name_ &&
               xml::equals_ignoring_ascii_case(xml::effective_namespace(c), k_ubl_aggregate_namespace);
    return name == item_name_;
}

pugi::xml_node TXMLUBLNodeList::item_node(int index) const {
    int n = 0;
    if (index >= 0)
        for (pugi::xml_node c = owner_.first_child(); c; c = c.next_sibling())
            if (is_item(c) && n++ == index) return c;
    return {};
}

int TXMLUBLNodeList::Count() const {
    int n = 0;
    for (pugi::xml_node c = owner_.first_child(); c; c = c.next_sibling())
        if (is_item(c)) ++n;
    return n;
}

TXMLUBLNode TXMLUBLNodeList::Add() const {
    return TXMLUBLNode(doc_, append_prefixed(owner_, "cac", item_name_, k_ubl_aggregate_namespace));
}

TXMLUBLNode TXMLUBLNodeList::Insert(int index) const {
    if (index < 0) throw XmlError(XmlErrorKind::ListIndex, QStringLiteral("List index out of bounds (%1)").arg(index));
    const pugi::xml_node before = item_node(index);
    return TXMLUBLNode(doc_, append_prefixed(owner_, "cac", item_name_, k_ubl_aggregate_namespace, before));
}

TXMLUBLNode TXMLUBLNodeList::Item(int index) const {
    const pugi::xml_node n = item_node(index);
    if (!n) throw XmlError(XmlErrorKind::ListIndex, QStringLiteral("List index out of bounds (%1)").arg(index));
    return TXMLUBLNode(doc_, n);
}

void TXMLUBLNodeList::Delete(int index) const {
    const pugi::xml_node n = item_node(index);
    if (!n) throw XmlError(XmlErrorKind::ListIndex, QStringLiteral("List index out of bounds (%1)").arg(index));
    owner_.remove_child(n);
}

// Roots.

// The table's own entry, so that a list keeps a name that outlives the caller's.
std::string_view TXMLUBLRoot::field(std::string_view name, const std::vector<std::string_view>& names) const {
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        throw XmlError(XmlErrorKind::UnknownMember,
                       QStringLiteral("%1 has no field %2").arg(to_qstring(fields_->element), to_qstring(name)));
    return *it;
}

QString TXMLUBLRoot::Text(std::string_view name) const { return BasicValue(field(name, fields_->texts)).Value(); }

void TXMLUBLRoot::SetText(std::string_view name, const QString& value) const {
    BasicValue(field(name, fields_->texts)).SetValue(value);
}

TXMLUBLNode TXMLUBLRoot::Node(std::string_view name) const { return Aggregate(field(name, fields_->nodes)); }

TXMLUBLNodeList TXMLUBLRoot::List(std::string_view name) const {
    return TXMLUBLNodeList(doc_, node_, field(name, fields_->lists));
}

// Loading and binding.

XmlDocumentPtr load_ubl_document(QIODevice* stream) {
    if (!stream) throw XmlError(XmlErrorKind::Read, QStringLiteral("Dokumenta ni mogoče prebrati."));
    return parse_xml_bytes(read_xml_input(stream));
}

namespace {
pugi::xml_node bound_root(const XmlDocumentPtr& doc, const UblRootFields& fields) {
    const pugi::xml_node root = doc ? doc->document_element() : pugi::xml_node();
    if (!root || !xml::name_matches(root, fields.element, true) ||
        !xml::equals_ignoring_ascii_case(xml::effective_namespace(root), fields.namespace_uri))
        throw XmlError(XmlErrorKind::InterfaceCast, QStringLiteral("Interface not supported"));
    return root;
}
}  // namespace

TXMLUBLInvoice get_ubl_invoice(const XmlDocumentPtr& doc) {
    return TXMLUBLInvoice(doc, bound_root(doc, ubl_invoice_fields()));
}

TXMLUBLCreditNote get_ubl_credit_note(const XmlDocumentPtr& doc) {
    return TXMLUBLCreditNote(doc, bound_root(doc, ubl_credit_note_fields()));
}

TXMLUBLInvoice load_ubl_invoice(QIODevice* stream) { return get_ubl_invoice(load_ubl_document(stream)); }

TXMLUBLCreditNote load_ubl_credit_note(QIODevice* stream) { return get_ubl_credit_note(load_ubl_document(stream)); }

}  // namespace zeter::einvoice
