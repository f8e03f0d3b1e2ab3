/*
 * Gives typed access to UBL invoices and credit notes directly on the XML tree, with no copy of
 * the data. A load parses the stream, checks the root's name and namespace and returns a root
 * view; its Text, Node and List check the field name against a table and then go through the node
 * methods. Those search the children by name and namespace, and the non-Find getters append what
 * is missing, so reading can change the document. UblScope answers many lookups in one walk over
 * the children, caching what prefixes mean and, with a memo, what earlier walks decided.
 */
#include "einvoice/binding/ubl_binding.h"

#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"
#include "einvoice/xml/xml_text.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <string>

namespace zeter::einvoice {

using xml::to_qstring;

namespace {

// The size test comes first, so the slower case-folding comparison only runs on names of equal
// length that differ in some byte.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a == b || xml::equals_ignoring_ascii_case(a, b));
}

// The first child element named so (qualified or local name, ASCII case ignored) whose
// effective namespace is the schema's (ASCII case ignored).
pugi::xml_node find_in(pugi::xml_node parent, std::string_view name, UblSchema schema) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view qualified = c.name();
        const std::string_view local = xml::local_name(qualified);
        // Names are compared before namespaces, so the namespace is worked out only for children
        // that could match. A child with the right name in a foreign namespace is passed over and
        // the search goes on.
        if (!same_ignoring_case(local, name) && !same_ignoring_case(qualified, name)) continue;
        if (ubl_schema_of(xml::effective_namespace(c), true) == schema) return c;
    }
    return {};
}

// True for xmlns and xmlns:cbc, false for a name such as xmlnsx. The comparison stops at the first
// difference, so a short name is never read past its end.
bool declares_namespace(pugi::xml_node element) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const char* n = a.name();
        if (n[0] == 'x' && n[1] == 'm' && n[2] == 'l' && n[3] == 'n' && n[4] == 's' && (n[5] == 0 || n[5] == ':'))
            return true;
    }
    return false;
}

// Local name and own namespace, both exactly.
bool is_aggregate_named(pugi::xml_node c, std::string_view name) {
    // Stricter than find_in, which ignores case and uses the effective namespace. A child
    // cac:taxtotal is found by FindAggregate("TaxTotal") but is not counted by
    // AggregateCount("TaxTotal").
    return c.type() == pugi::node_element && xml::local_name(c) == name &&
           ubl_schema_of(xml::namespace_uri(c), false) == UblSchema::Aggregate;
}

// The index-th child of that aggregate name (exactly, as is_aggregate_named), or none.
pugi::xml_node aggregate_at(pugi::xml_node parent, std::string_view name, int index) {
    if (index < 0) return {};
    // Counts matching children only, as n++ runs only after the name test succeeds. With children
    // A, B, A and index 1, the first A raises n to 1, B is skipped and the second A is returned.
    int n = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (is_aggregate_named(c, name) && n++ == index) return c;
    return {};
}

// The schema's namespace in the family of the parent's or the document element's UBL
// namespace, else the one the prefix is bound to at the parent.
std::string namespace_for(pugi::xml_node parent, UblSchema schema, std::string_view prefix) {
    // The document element is not always the first child: a declaration or comments may stand
    // before it.
    pugi::xml_node top = parent.root().first_child();
    while (top && top.type() != pugi::node_element) top = top.next_sibling();
    // The parent has precedence over the document element, so a new child follows the namespace
    // family in use around it.
    for (pugi::xml_node n : {parent, top}) {
        std::string ns = ubl_namespace_like(xml::effective_namespace(n), schema);
        if (!ns.empty()) return ns;
    }
    // Reached when neither element is in a UBL namespace. The prefix must then already be bound to
    // the wanted schema at the parent; otherwise there is no namespace to give the new element.
    const std::string_view bound = xml::resolve_prefix(parent, prefix);
    if (ubl_schema_of(bound, true) != schema)
        throw XmlError(XmlErrorKind::InterfaceCast, QStringLiteral("Element ni v dokumentu UBL."));
    return std::string(bound);
}

// Appends prefix:name, declaring the prefix on the new element when it is not already
// bound to the schema's namespace there; no new prefix is generated.
pugi::xml_node append_prefixed(pugi::xml_node parent, std::string_view prefix, std::string_view name,
                               UblSchema schema, pugi::xml_node before = pugi::xml_node()) {
    // Worked out before anything is inserted, so when it throws the tree is unchanged.
    const std::string ns = namespace_for(parent, schema, prefix);
    const std::string qualified = std::string(prefix) + ":" + std::string(name);
    pugi::xml_node n = before ? parent.insert_child_before(qualified.c_str(), before) : parent.append_child(qualified.c_str());
    // Asked at the new node, where declarations of its ancestors count too. Usually the prefix is
    // declared on the root and nothing is added; a different binding is overridden for this
    // element and its content only.
    if (xml::resolve_prefix(n, prefix) != ns)
        n.append_attribute(("xmlns:" + std::string(prefix)).c_str()).set_value(ns.c_str());
    return n;
}

bool in_table(const std::vector<std::string_view>& table, std::string_view name) {
    return std::find(table.begin(), table.end(), name) != table.end();
}

}  // namespace

// Sorts an element by namespace and name together. The namespace is compared without regard to
// case, the local name exactly as in the table, so an element in a UBL namespace whose name the
// table lacks is Plain.
UblChildKind ubl_child_kind(pugi::xml_node element) {
    if (element.type() != pugi::node_element) return UblChildKind::Plain;
    const std::string_view ns = xml::effective_namespace(element);
    const std::string_view local = xml::local_name(element);
    const UblSchema schema = ubl_schema_of(ns, true);
    if (schema == UblSchema::Basic && in_table(ubl_basic_names(), local))
        return UblChildKind::Value;
    if (schema == UblSchema::Aggregate && in_table(ubl_aggregate_names(), local))
        return UblChildKind::Node;
    return UblChildKind::Plain;
}

// Values.

QString TXMLUBLValue::LocalName() const { return to_qstring(xml::local_name(node_)); }
QString TXMLUBLValue::NamespaceURI() const { return to_qstring(xml::namespace_uri(node_)); }

// Leaves the tree untouched and can report that there is no value, unlike Value.
std::optional<QString> TXMLUBLValue::NodeValue() const { return xml::element_value(node_); }

// Not a pure read: an element without children first gets an empty text node. Use NodeValue where
// the document must stay as it was.
QString TXMLUBLValue::Value() const {
    if (!node_.first_child()) node_.append_child(pugi::node_pcdata);
    return xml::null_to_text(xml::element_value(node_));
}

void TXMLUBLValue::SetValue(const QString& value) const { xml::set_element_text(node_, value); }

// Goes through the same attribute_or_added call as SetAttribute, so asking for a missing attribute
// can add it.
QString TXMLUBLValue::Attribute(std::string_view name) const {
    return to_qstring(xml::attribute_or_added(node_, name).value());
}

void TXMLUBLValue::SetAttribute(std::string_view name, const QString& value) const {
    xml::attribute_or_added(node_, name).set_value(value.toUtf8().constData());
}

// Nodes.

QString TXMLUBLNode::LocalName() const { return to_qstring(xml::local_name(node_)); }
QString TXMLUBLNode::NamespaceURI() const { return to_qstring(xml::namespace_uri(node_)); }

// Changes nothing; when the node is null or has no such child, the result is an empty value that
// tests false.
TXMLUBLValue TXMLUBLNode::FindBasicValue(std::string_view name) const {
    if (!node_) return {};
    const pugi::xml_node found = find_in(node_, name, UblSchema::Basic);
    return found ? TXMLUBLValue(doc_, found) : TXMLUBLValue();
}

// Returns the existing element or appends a new one at the end of the children. Callers that build
// a document therefore fix the element order by the order of their calls.
TXMLUBLValue TXMLUBLNode::BasicValue(std::string_view name) const {
    if (TXMLUBLValue v = FindBasicValue(name)) return v;
    if (!node_) return {};
    return TXMLUBLValue(doc_, append_prefixed(node_, "cbc", name, UblSchema::Basic));
}

TXMLUBLNode TXMLUBLNode::FindAggregate(std::string_view name) const {
    if (!node_) return {};
    const pugi::xml_node found = find_in(node_, name, UblSchema::Aggregate);
    return found ? TXMLUBLNode(doc_, found) : TXMLUBLNode();
}

// Appends even if an aggregate of that name exists, which is how repeated ones are made; Aggregate
// is the call that reuses the first.
TXMLUBLNode TXMLUBLNode::AddAggregate(std::string_view name) const {
    if (!node_) return {};
    return TXMLUBLNode(doc_, append_prefixed(node_, "cac", name, UblSchema::Aggregate));
}

TXMLUBLNode TXMLUBLNode::Aggregate(std::string_view name) const {
    if (TXMLUBLNode n = FindAggregate(name)) return n;
    return AddAggregate(name);
}

// Counts by the same rule as AggregateAt, so the indexes from 0 to the count less 1 are valid
// there.
int TXMLUBLNode::AggregateCount(std::string_view name) const {
    int n = 0;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        if (is_aggregate_named(c, name)) ++n;
    return n;
}

TXMLUBLNode TXMLUBLNode::AggregateAt(std::string_view name, int index) const {
    const pugi::xml_node c = aggregate_at(node_, name, index);
    return c ? TXMLUBLNode(doc_, c) : TXMLUBLNode();
}

// An index out of range does nothing, while TXMLUBLNodeList::Delete throws. Later aggregates move
// down by one, so a loop that deletes several should run from the highest index.
void TXMLUBLNode::DeleteAggregateAt(std::string_view name, int index) const {
    if (const pugi::xml_node c = aggregate_at(node_, name, index)) node_.remove_child(c);
}

// Collects in one walk, where calling AggregateAt for each index would start from the first child
// each time. The vector doesn't follow later additions or deletions.
std::vector<TXMLUBLNode> TXMLUBLNode::Aggregates(std::string_view name) const {
    std::vector<TXMLUBLNode> out;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        if (is_aggregate_named(c, name)) out.emplace_back(doc_, c);
    return out;
}

// Several lookups in one walk.

namespace {

UblScope::Ns class_of(std::string_view uri) {
    // The exact test must come first, because the one ignoring case accepts an exact match too and
    // would hide the difference that Aggregates lookups need.
    if (ubl_schema_of(uri, false) == UblSchema::Aggregate) return UblScope::Ns::AggregateExactly;
    switch (ubl_schema_of(uri, true)) {
    case UblSchema::Basic: return UblScope::Ns::Basic;
    case UblSchema::Aggregate: return UblScope::Ns::Aggregate;
    default: return UblScope::Ns::Other;
    }
}

// Folds ASCII letters only and ignores the locale; bytes of multi-byte UTF-8 characters pass
// through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// a holds at least b.size() characters.
[[gnu::always_inline]] inline bool same_text(const char* a, std::string_view b, bool ignore_case) {
    if (xml::same_bytes(a, b.data(), b.size())) return true;
    if (!ignore_case) return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

UblScope::Ns UblScope::ns_class(std::string_view uri) { return class_of(uri); }

UblScope UblScope::at(pugi::xml_node child) const {
    UblScope s(child, flat_);
    // A child that declares a namespace may rebind a prefix, so it starts with no cached bindings.
    // With flat_ set this check is skipped, which is correct only where no element below makes
    // declarations of its own.
    if (flat_ || !declares_namespace(child)) {
        s.bound_count_ = bound_count_;
        std::copy(bound_, bound_ + bound_count_, s.bound_);
    }
    return s;
}

// Looks the prefix up among the cached bindings and resolves it at the scope's node on a miss. The
// reference is good until a later miss overwrites the fourth entry.
const UblScope::Bound& UblScope::bound(std::string_view prefix) {
    for (int i = 0; i < bound_count_; ++i) {
        const Bound& b = bound_[i];
        if (b.prefix_size != prefix.size()) continue;
        std::size_t k = 0;
        while (k < prefix.size() && b.prefix[k] == prefix[k]) ++k;
        if (k == prefix.size()) return b;
    }
    const std::string_view uri = xml::resolve_prefix(node_, prefix);
    if (bound_count_ == 4) bound_count_ = 3;  // a fifth prefix takes the fourth's place
    // Keeps a pointer to the prefix, not a copy, so the element name it came from must outlive the
    // scope.
    bound_[bound_count_] = Bound{prefix.data(), prefix.size(), class_of(uri), uri.empty()};
    return bound_[bound_count_++];
}

UblScope::Ns UblScope::ElementNs::get() {
    // Worked out on first use and then kept, so a walk in which each prefix has a namespace never
    // pays for it.
    if (!known_) {
        ns_ = class_of(xml::effective_namespace(element_));
        known_ = true;
    }
    return ns_;
}

// Inlined into the walk: it runs once per child.
[[gnu::always_inline]] inline UblScope::Match UblScope::match(pugi::xml_node c, const char* name, const UblWant* wants, const UblWantIndex& index,
                                std::uint32_t open, ElementNs& parent) {
    Match m;
    const std::size_t size = std::strlen(name);
    // A prefix is short: the colon is looked for from the start.
    const char* colon = nullptr;
    for (const char* p = name; p != name + size; ++p)
        if (*p == ':') {
            colon = p;
            break;
        }
    const char* local = colon ? colon + 1 : name;
    const std::size_t local_size = size - std::size_t(local - name);

    // Bit i stands for wants[i]. Only open wants whose name has this length remain: for cbc:ID the
    // local size is 2, so a want named IssueDate drops out without its text being compared.
    const std::uint32_t by_local = index.of_size(local_size) & open;
    const std::uint32_t by_whole = colon && index.prefixed ? index.of_size(size) & open & index.prefixed : 0;
    // Says whether the result follows from the name alone and may be kept in a memo. That needs a
    // flat scope, where the same prefix can't change its meaning from child to child.
    m.name_only = flat_;
    if (!by_local && !by_whole) return m;

    bool classified = false;
    Ns own = Ns::Other, effective = Ns::Other;
    // Each step clears the lowest set bit: 0110 visits wants 1 and 2.
    for (std::uint32_t rest = by_local | by_whole; rest; rest &= rest - 1) {
        const std::size_t i = std::size_t(__builtin_ctz(rest));
        const std::uint32_t bit = 1u << i;
        const UblWant& w = wants[i];
        bool named = (by_local & bit) && same_text(local, w.name, w.find != UblFind::Aggregates);
        if (!named && (by_whole & bit)) named = same_text(name, w.name, true);
        if (!named) continue;

        // The namespace is looked up at the first name that fits and reused for the other wants of
        // this child.
        if (!classified) {
            classified = true;
            const std::string_view prefix = colon ? std::string_view(name, std::size_t(colon - name)) : std::string_view();
            bool empty;
            if (!flat_ && declares_namespace(c)) {
                const std::string_view uri = xml::resolve_prefix(c, prefix);
                own = class_of(uri);
                empty = uri.empty();
            } else {
                // Without declarations of its own, the prefix means what it means here;
                // the prefix last met is tried first.
                const Bound* b = nullptr;
                if (last_bound_ >= 0) {
                    const Bound& last = bound_[last_bound_];
                    if (last.prefix_size == prefix.size()) {
                        std::size_t k = 0;
                        while (k < prefix.size() && last.prefix[k] == prefix[k]) ++k;
                        if (k == prefix.size()) b = &last;
                    }
                }
                if (!b) {
                    b = &bound(prefix);
                    last_bound_ = int(b - bound_);
                }
                own = b->ns;
                empty = b->empty;
            }
            // Without a namespace of its own the child takes its parent's, so the result depends
            // on more than the name and must not be memoised.
            if (empty) m.name_only = false;
            effective = empty ? parent.get() : own;
            // Only the effective class is levelled; own keeps the exact distinction for
            // Aggregates.
            if (effective == Ns::AggregateExactly) effective = Ns::Aggregate;
        }
        // Basic and Aggregate accept the inherited namespace and are settled by one match.
        // Aggregates and OwnBasic need the child's own namespace and gather each match.
        switch (w.find) {
        case UblFind::Basic:
        case UblFind::Aggregate:
            if (effective == (w.find == UblFind::Basic ? Ns::Basic : Ns::Aggregate)) m.take |= bit;
            break;
        case UblFind::Aggregates:
        case UblFind::OwnBasic:
            if (own == (w.find == UblFind::Aggregates ? Ns::AggregateExactly : Ns::Basic)) m.collect |= bit;
            break;
        }
    }
    return m;
}

void UblScope::find(const UblWant* wants, const UblWantIndex& index, pugi::xml_node* found,
                    std::vector<pugi::xml_node>* const* all, UblMemo* memo) {
    std::size_t position = 0;  // among the named children
    // The walk ends early once all wants are settled. Collecting wants are never closed, so a
    // single one of them makes it run to the last child.
    std::uint32_t open = index.names;  // still to be looked for
    ElementNs here(node_);
    // A null node has no children.
    for (pugi::xml_node c = node_.first_child(); open; c = c.next_sibling()) {
        // Text and CDATA nodes have no name, element names are never empty, and past the
        // last child the null node's name is empty too: only a nameless node is tested
        // for the end.
        const char* name = c.name();
        if (!*name) {
            if (!c) break;
            continue;
        }
        // An entry is reused when the child at this position has the same name and the same wants
        // are open. Neither the wants nor the meaning of prefixes is part of that key, so one memo
        // belongs to one wants table and to scopes that agree on prefixes. Entries hold name
        // pointers, so those names must stay alive.
        UblMemo::Entry* kept = memo && position < UblMemo::k_positions ? &memo->entries_[position] : nullptr;
        ++position;
        Match m;
        // strncmp stops at the end of the shorter name; then the name must end there too.
        if (kept && kept->name && kept->open == open && std::strncmp(name, kept->name, kept->size) == 0 &&
            name[kept->size] == '\0') {
            m.take = kept->take;
            m.collect = kept->collect;
        } else {
            m = match(c, name, wants, index, open, here);
            if (kept)
                *kept = m.name_only ? UblMemo::Entry{name, std::strlen(name), open, m.take, m.collect} : UblMemo::Entry{};
        }
        for (std::uint32_t rest = m.take; rest; rest &= rest - 1) found[__builtin_ctz(rest)] = c;
        // Closing the want makes the first match win; later children of that name are ignored.
        open &= ~m.take;
        for (std::uint32_t rest = m.collect; rest; rest &= rest - 1) {
            const int i = __builtin_ctz(rest);
            // Read before it is written, so the caller must pass found with null nodes. For
            // collecting wants it receives the first match, while all, if given, receives each
            // one.
            if (!found[i]) found[i] = c;
            if (all && all[i]) all[i]->push_back(c);
        }
    }
}

// Collections of a root.

bool TXMLUBLNodeList::is_item(pugi::xml_node c) const {
    if (c.type() != pugi::node_element) return false;
    // With a prefix, the local name must match exactly and the namespace must be the aggregate
    // one. Without a prefix the name alone decides.
    const std::string_view name = xml::qualified_name(c);
    if (!xml::prefix_of(name).empty())
        return xml::local_name(name) == item_name_ &&
               ubl_schema_of(xml::effective_namespace(c), true) == UblSchema::Aggregate;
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
    // The new item goes after all children of the owner, not after the last item of the list.
    return TXMLUBLNode(doc_, append_prefixed(owner_, "cac", item_name_, UblSchema::Aggregate));
}

TXMLUBLNode TXMLUBLNodeList::Insert(int index) const {
    // Only a negative index is an error. One past the last item finds no node to insert before, so
    // with two items Insert(5) appends.
    if (index < 0) throw_list_index(index);
    const pugi::xml_node before = item_node(index);
    return TXMLUBLNode(doc_, append_prefixed(owner_, "cac", item_name_, UblSchema::Aggregate, before));
}

TXMLUBLNode TXMLUBLNodeList::Item(int index) const {
    const pugi::xml_node n = item_node(index);
    if (!n) throw_list_index(index);
    return TXMLUBLNode(doc_, n);
}

void TXMLUBLNodeList::Delete(int index) const {
    const pugi::xml_node n = item_node(index);
    if (!n) throw_list_index(index);
    // Later items move down by one index.
    owner_.remove_child(n);
}

// Roots.

// The table's own entry, so that a list keeps a name that outlives the caller's.
std::string_view TXMLUBLRoot::field(std::string_view name, const std::vector<std::string_view>& names) const {
    // Names are matched exactly, case included, and an unknown one throws before the document is
    // touched.
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        throw XmlError(XmlErrorKind::UnknownMember,
                       QStringLiteral("%1 has no field %2").arg(to_qstring(fields_->element), to_qstring(name)));
    return *it;
}

// A missing element is created by BasicValue and reads as it would when just added; SetText takes
// the same path.
QString TXMLUBLRoot::Text(std::string_view name) const { return BasicValue(field(name, fields_->texts)).Value(); }

void TXMLUBLRoot::SetText(std::string_view name, const QString& value) const {
    BasicValue(field(name, fields_->texts)).SetValue(value);
}

TXMLUBLNode TXMLUBLRoot::Node(std::string_view name) const { return Aggregate(field(name, fields_->nodes)); }

// Creates nothing: the list only keeps the owner and the item name, and searches again on each
// call.
TXMLUBLNodeList TXMLUBLRoot::List(std::string_view name) const {
    return TXMLUBLNodeList(doc_, node_, field(name, fields_->lists));
}

// Loading and binding.

XmlDocumentPtr load_ubl_document(QIODevice* stream) {
    // A missing stream is an error here, whereas load_eslog_document answers it with an empty
    // document.
    if (!stream) throw XmlError(XmlErrorKind::Read, QStringLiteral("Dokumenta ni mogoče prebrati."));
    return parse_xml_bytes(read_xml_input(stream));
}

namespace {
pugi::xml_node bound_root(const XmlDocumentPtr& doc, const UblRootFields& fields) {
    // A null document is treated like one without a root. The root is only checked, never created,
    // and anything but the expected element in the expected namespace throws.
    const pugi::xml_node root = doc ? doc->document_element() : pugi::xml_node();
    if (!root || !xml::name_matches(root, fields.element, true) ||
        ubl_schema_of(xml::effective_namespace(root), true) != fields.schema)
        throw XmlError(XmlErrorKind::InterfaceCast, QStringLiteral("Interface not supported"));
    return root;
}
}  // namespace

// May be called on a document that is already loaded; a credit note passed here throws rather than
// giving an empty invoice.
TXMLUBLInvoice get_ubl_invoice(const XmlDocumentPtr& doc) {
    return TXMLUBLInvoice(doc, bound_root(doc, ubl_invoice_fields()));
}

TXMLUBLCreditNote get_ubl_credit_note(const XmlDocumentPtr& doc) {
    return TXMLUBLCreditNote(doc, bound_root(doc, ubl_credit_note_fields()));
}

TXMLUBLInvoice load_ubl_invoice(QIODevice* stream) { return get_ubl_invoice(load_ubl_document(stream)); }

TXMLUBLCreditNote load_ubl_credit_note(QIODevice* stream) { return get_ubl_credit_note(load_ubl_document(stream)); }

}  // namespace zeter::einvoice
