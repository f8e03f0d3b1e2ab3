#pragma once
// The UBL 2.1 binding: generic, not one type per UBL element. A basic component (cbc)
// is a TXMLUBLValue, an aggregate (cac) a TXMLUBLNode; callers walk a document by
// element name from one of the two roots. Elements are matched by namespace URI and
// name, whatever prefix the document uses. Nothing is cached: every lookup walks the
// children of its node in document order.

#include "einvoice/binding/ubl_namespaces.h"
#include "einvoice/xml/xml_document.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class QIODevice;

namespace zeter::einvoice {

// The names typed as values in the basic namespace (UBLBasicNames) and as nodes in the
// aggregate namespace (UBLAggregateNames), in table order.
const std::vector<std::string_view>& ubl_basic_names();
const std::vector<std::string_view>& ubl_aggregate_names();

enum class UblChildKind { Plain, Value, Node };
// How a child element comes out of a node's child list: a value or a node when its
// name is in the matching table and its effective namespace is that table's.
UblChildKind ubl_child_kind(pugi::xml_node element);

// One basic component: its text and six attributes. A null handle stands for "none".
class TXMLUBLValue {
public:
    TXMLUBLValue() = default;
    TXMLUBLValue(XmlDocumentPtr doc, pugi::xml_node node) : doc_(std::move(doc)), node_(node) {}

    explicit operator bool() const { return bool(node_); }
    pugi::xml_node node() const { return node_; }
    QString LocalName() const;
    QString NamespaceURI() const;

    // The XML layer's node value: the text, null when empty; changes nothing.
    std::optional<QString> NodeValue() const;
    // The value as text: an element without children first gains an empty text child,
    // and an empty value is null, converted under strict_null_conversion. Throws XmlError
    // (TextNode, NullConversion).
    QString Value() const;
    void SetValue(const QString& value) const;

    // An absent attribute is added, empty, when read.
    QString Attribute(std::string_view name) const;
    void SetAttribute(std::string_view name, const QString& value) const;
    QString currencyID() const { return Attribute("currencyID"); }
    void SetcurrencyID(const QString& v) const { SetAttribute("currencyID", v); }
    QString unitCode() const { return Attribute("unitCode"); }
    void SetunitCode(const QString& v) const { SetAttribute("unitCode", v); }
    QString schemeID() const { return Attribute("schemeID"); }
    void SetschemeID(const QString& v) const { SetAttribute("schemeID", v); }
    QString listID() const { return Attribute("listID"); }
    void SetlistID(const QString& v) const { SetAttribute("listID", v); }
    QString mimeCode() const { return Attribute("mimeCode"); }
    void SetmimeCode(const QString& v) const { SetAttribute("mimeCode", v); }
    QString filename() const { return Attribute("filename"); }
    void Setfilename(const QString& v) const { SetAttribute("filename", v); }

private:
    XmlDocumentPtr doc_;
    mutable pugi::xml_node node_;  // a handle; writing through it changes the document, not the view
};

// One aggregate component. A null handle stands for "none"; its lookups give none.
class TXMLUBLNode {
public:
    TXMLUBLNode() = default;
    TXMLUBLNode(XmlDocumentPtr doc, pugi::xml_node node) : doc_(std::move(doc)), node_(node) {}

    explicit operator bool() const { return bool(node_); }
    pugi::xml_node node() const { return node_; }
    const XmlDocumentPtr& document() const { return doc_; }
    QString LocalName() const;
    QString NamespaceURI() const;

    // The first child in the basic namespace whose qualified or local name is the name
    // (ASCII case ignored, effective namespace); BasicValue appends "cbc:" + name when none.
    TXMLUBLValue BasicValue(std::string_view name) const;
    TXMLUBLValue FindBasicValue(std::string_view name) const;
    // The same in the aggregate namespace with "cac:"; AddAggregate always appends.
    TXMLUBLNode Aggregate(std::string_view name) const;
    TXMLUBLNode FindAggregate(std::string_view name) const;
    TXMLUBLNode AddAggregate(std::string_view name) const;
    // These match exactly: the local name, and the child's own namespace URI, which must
    // be the aggregate namespace as written. So they may disagree with FindAggregate.
    int AggregateCount(std::string_view name) const;
    TXMLUBLNode AggregateAt(std::string_view name, int index) const;  // none outside 0..count-1
    void DeleteAggregateAt(std::string_view name, int index) const;
    // AggregateAt(name, i) for i from 0 to AggregateCount(name) - 1, in one walk.
    std::vector<TXMLUBLNode> Aggregates(std::string_view name) const;

protected:
    XmlDocumentPtr doc_;
    mutable pugi::xml_node node_;  // a handle; writing through it changes the document, not the view
};

// Several lookups in one walk over a node's children, for readers that take many names
// from one node. Each answers exactly as the node's own lookup would:
//   Basic       FindBasicValue: the first child of that name in the basic namespace
//   Aggregate   FindAggregate: the first child of that name in the aggregate namespace
//   Aggregates  Aggregates: every child of that local name whose own namespace is the
//               aggregate namespace as written
//   OwnBasic    every child of that local name (ASCII case ignored) whose own namespace
//               is the basic namespace (ASCII case ignored): the notes of a root
// A child's namespaces are worked out only when its name matches.
enum class UblFind : unsigned char { Basic, Aggregate, Aggregates, OwnBasic };
struct UblWant {
    std::string_view name;
    UblFind find;
};

// The wanted names of one walk indexed by length, so that a child is compared only with
// the names of its local name's length (names with a prefix are also compared whole).
// At most 32 names; the rest are ignored.
struct UblWantIndex {
    static constexpr std::size_t k_max = 32;
    static constexpr std::size_t k_sizes = 64;

    constexpr UblWantIndex(const UblWant* wants, std::size_t count) {
        if (count > k_max) count = k_max;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view n = wants[i].name;
            if (n.empty()) continue;
            const std::uint32_t bit = 1u << i;
            names |= bit;
            if (n.size() >= k_sizes) long_names |= bit;
            else by_size[n.size()] |= bit;
            if ((wants[i].find == UblFind::Basic || wants[i].find == UblFind::Aggregate) &&
                n.find(':') != std::string_view::npos)
                prefixed |= bit;
        }
    }
    constexpr std::uint32_t of_size(std::size_t n) const { return n < k_sizes ? by_size[n] : long_names; }

    std::uint32_t by_size[k_sizes] = {};
    std::uint32_t long_names = 0;  // 64 characters or more
    std::uint32_t prefixed = 0;
    std::uint32_t names = 0;       // every non-empty name
};

// A table of wanted names with its index, built at compile time:
//   constexpr UblWants k_item({{"Name", UblFind::Basic}, {"Price", UblFind::Aggregate}});
template <std::size_t N>
struct UblWants {
    constexpr explicit UblWants(const UblWant (&w)[N]) : list(std::to_array(w)), index(list.data(), N) {}

    std::array<UblWant, N> list;
    UblWantIndex index;
};
template <std::size_t N>
UblWants(const UblWant (&)[N]) -> UblWants<N>;

class UblMemo;

// The prefixes resolved at one element, handed down to the walks of its children while
// they declare none of their own, so that each prefix is resolved once per document.
class UblScope {
public:
    UblScope() = default;
    // With declarations_only_here, no element below declares a namespace (see
    // XmlDocument::namespaces_declared_on_root_only), and the children's own attributes
    // need not be looked at.
    explicit UblScope(pugi::xml_node element, bool declarations_only_here = false)
        : node_(element), flat_(declarations_only_here) {}
    // The scope at a child element of this scope's element.
    UblScope at(pugi::xml_node child) const;

    pugi::xml_node node() const { return node_; }

    // found[i] gets the first match of wants[i] (or stays null); for the kinds that
    // collect, every match is appended to *all[i]. At most 32 names.
    // A memo (see UblMemo) spares matching the children of alike aggregates again.
    void find(const UblWant* wants, const UblWantIndex& index, pugi::xml_node* found,
              std::vector<pugi::xml_node>* const* all = nullptr, UblMemo* memo = nullptr);
    void find(const UblWant* wants, std::size_t count, pugi::xml_node* found,
              std::vector<pugi::xml_node>* const* all = nullptr) {
        find(wants, UblWantIndex(wants, count), found, all);
    }
    template <std::size_t N>
    void find(const UblWants<N>& wants, pugi::xml_node* found, std::vector<pugi::xml_node>* const* all = nullptr,
              UblMemo* memo = nullptr) {
        find(wants.list.data(), wants.index, found, all, memo);
    }

    enum class Ns : unsigned char { Other, Basic, Aggregate, AggregateExactly };
    // What a namespace URI counts as in a walk: AggregateExactly for the aggregate
    // namespace as written, Basic and Aggregate for those namespaces in any letter case.
    static Ns ns_class(std::string_view uri);

private:
    // Trivial: nothing is cleared when a scope is made.
    struct Bound {
        const char* prefix;
        std::size_t prefix_size;
        Ns ns;
        bool empty;
    };
    const Bound& bound(std::string_view prefix);

    // The effective namespace of an element, worked out when first asked for.
    class ElementNs {
    public:
        explicit ElementNs(pugi::xml_node element = {}) : element_(element) {}
        Ns get();

    private:
        pugi::xml_node element_;
        bool known_ = false;
        Ns ns_ = Ns::Other;
    };
    // What one child element answers: the wants that take it as their single match
    // (Basic, Aggregate), and the wants that collect it (Aggregates, OwnBasic). Only the
    // wants in `open` are tried; `parent` is the scope's element.
    struct Match {
        std::uint32_t take = 0;
        std::uint32_t collect = 0;
        bool name_only = true;  // the answer follows from the name and the open wants alone
    };
    Match match(pugi::xml_node child, const char* name, const UblWant* wants, const UblWantIndex& index,
                std::uint32_t open, ElementNs& parent);

    pugi::xml_node node_;
    Bound bound_[4];  // left uninitialised past bound_count_
    int bound_count_ = 0;
    int last_bound_ = -1;
    bool flat_ = false;
};

// What the children of one kind of aggregate answered, position by position, for a
// reader that walks many alike aggregates (the lines) with one table of wants: a child
// whose name and open wants are those of the last child at its position answers as that
// one did, without being matched again. Only answers that follow from the name alone are
// kept: in flat scopes (see UblScope), for names whose prefix is bound. A memo serves one
// table at one place of one reader, for one document.
class UblMemo {
public:
    static constexpr std::size_t k_positions = 16;

private:
    friend class UblScope;
    struct Entry {
        const char* name = nullptr;  // the name as it stands in the document
        std::size_t size = 0;
        std::uint32_t open = 0;
        std::uint32_t take = 0;
        std::uint32_t collect = 0;
    };
    Entry entries_[k_positions];
};

// The children of a root with one aggregate name, as a live collection.
class TXMLUBLNodeList {
public:
    TXMLUBLNodeList() = default;
    TXMLUBLNodeList(XmlDocumentPtr doc, pugi::xml_node owner, std::string_view item_name)
        : doc_(std::move(doc)), owner_(owner), item_name_(item_name) {}

    std::string_view ItemName() const { return item_name_; }
    int Count() const;
    TXMLUBLNode Add() const;
    TXMLUBLNode Insert(int index) const;  // before the index-th item; at the end past the last
    TXMLUBLNode Item(int index) const;    // throws XmlError (ListIndex) outside 0..Count-1
    void Delete(int index) const;

private:
    bool is_item(pugi::xml_node child) const;
    pugi::xml_node item_node(int index) const;

    XmlDocumentPtr doc_;
    mutable pugi::xml_node owner_;
    std::string_view item_name_;
};

struct UblRootFields;

// A root, Invoice or CreditNote. Its typed accessors come from a table of field names:
// text fields (read and written through BasicValue, so an absent field is added),
// three aggregates and seven collections. A name the root does not have is a program
// error (XmlError UnknownMember).
class TXMLUBLRoot : public TXMLUBLNode {
public:
    QString Text(std::string_view field) const;
    void SetText(std::string_view field, const QString& value) const;
    TXMLUBLNode Node(std::string_view field) const;      // AccountingSupplierParty, ...
    TXMLUBLNodeList List(std::string_view field) const;  // AdditionalDocumentReference, ...

    const UblRootFields& fields() const { return *fields_; }

protected:
    TXMLUBLRoot() = default;
    TXMLUBLRoot(XmlDocumentPtr doc, pugi::xml_node node, const UblRootFields* fields)
        : TXMLUBLNode(std::move(doc), node), fields_(fields) {}

private:
    std::string_view field(std::string_view name, const std::vector<std::string_view>& names) const;
    const UblRootFields* fields_ = nullptr;
};

struct UblRootFields {
    std::string_view element;    // "Invoice"
    UblSchema schema;            // of the root's namespace
    std::vector<std::string_view> texts;
    std::vector<std::string_view> nodes;
    std::vector<std::string_view> lists;
    std::string_view line;       // "InvoiceLine", "CreditNoteLine"
};
const UblRootFields& ubl_invoice_fields();
const UblRootFields& ubl_credit_note_fields();

class TXMLUBLInvoice : public TXMLUBLRoot {
public:
    TXMLUBLInvoice() : TXMLUBLRoot(nullptr, {}, &ubl_invoice_fields()) {}
    TXMLUBLInvoice(XmlDocumentPtr doc, pugi::xml_node node) : TXMLUBLRoot(std::move(doc), node, &ubl_invoice_fields()) {}
};

class TXMLUBLCreditNote : public TXMLUBLRoot {
public:
    TXMLUBLCreditNote() : TXMLUBLRoot(nullptr, {}, &ubl_credit_note_fields()) {}
    TXMLUBLCreditNote(XmlDocumentPtr doc, pugi::xml_node node)
        : TXMLUBLRoot(std::move(doc), node, &ubl_credit_note_fields()) {}
};

// Raw bytes go to the parser; the encoding comes from the byte-order mark or the
// declaration. Throws XmlError (Read, TooLarge, Encoding, Parse, Doctype).
XmlDocumentPtr load_ubl_document(QIODevice* stream);
// The document element bound as the root; throws XmlError (InterfaceCast) when it is not
// Invoice (CreditNote) in the Invoice (CreditNote) namespace, ASCII case ignored.
TXMLUBLInvoice get_ubl_invoice(const XmlDocumentPtr& doc);
TXMLUBLCreditNote get_ubl_credit_note(const XmlDocumentPtr& doc);
TXMLUBLInvoice load_ubl_invoice(QIODevice* stream);
TXMLUBLCreditNote load_ubl_credit_note(QIODevice* stream);

}  // namespace zeter::einvoice
