/*
 * Reads and writes typed members straight in a pugixml tree, steered by the schema tables.
 * bind_root gives the first view; child, list and items pass its document pointer and schema on
 * with another type or node. Accessors first let member check name and kind, then element_of find
 * or append the element, and only then convert its text. Lists hold the owner node and an item
 * name and scan the owner's children on each call. Const methods therefore still change the
 * document, readers included.
 */
#include "einvoice/binding/xml_view.h"

#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"
#include "einvoice/xml/xml_text.h"
#include "einvoice/xml/strict_null_conversion.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

namespace zeter::einvoice {

using xml::to_qstring;

namespace {

QString view_text(std::string_view s) { return to_qstring(s); }

const char* kind_name(MemberKind k) {
    switch (k) {
    case MemberKind::Text: return "text";
    case MemberKind::Value: return "value";
    case MemberKind::Integer: return "integer";
    case MemberKind::Real: return "real";
    case MemberKind::Attribute: return "attribute";
    case MemberKind::Child: return "child";
    case MemberKind::Collection: return "collection";
    case MemberKind::Strings: return "list of strings";
    case MemberKind::Boolean: return "boolean";
    case MemberKind::Unsigned: return "unsigned integer";
    }
    return "?";
}

// Empty text and values outside 32 bits fail as well: "2147483648" throws. The message quotes the
// text untrimmed.
qint32 to_integer(const QString& text) {
    bool ok = false;
    const qint32 v = text.trimmed().toInt(&ok);
    if (!ok) throw XmlError(XmlErrorKind::Conversion, QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

// First with the program's number format (decimal comma, no grouping), then as the
// user's locale writes numbers.
float to_real(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    // "1,5" is read here as 1.5. Text with a point skips this attempt, so whether "1.234" is a
    // fraction or a grouped thousand is up to the user's locale. "1,234,567" fails here, as it
    // gets two points, and goes on to the locale in its original form.
    if (!t.contains(u'.')) {
        QString c = t;
        c.replace(u',', u'.');
        const float v = QLocale::c().toFloat(c, &ok);
        if (ok) return v;
    }
    const float v = QLocale::system().toFloat(t, &ok);
    if (ok) return v;
    throw XmlError(XmlErrorKind::Conversion, QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

QString real_text(float v) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    char buf[48];
    // to_chars ignores the locale and writes the shortest digits that read back as the same float,
    // so 0.1f gives "0.1". It adds no terminator, which is why the length is taken from r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

}  // namespace

// A null schema answers false. The parent test limits a true answer to the document element;
// elements below it are matched by namespace as usual.
bool in_no_namespace(const Schema* schema, pugi::xml_node node) {
    return schema && schema->root_in_no_namespace && node.type() == pugi::node_element &&
           node.parent().type() == pugi::node_document;
}

pugi::xml_node find_member_element(pugi::xml_node owner, std::string_view name, bool owner_in_no_namespace) {
    const std::string_view owner_ns = owner_in_no_namespace ? std::string_view() : xml::namespace_uri(owner);
    for (pugi::xml_node c = owner.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || !xml::name_matches(c, name)) continue;
        // An owner without a namespace accepts the first child by name alone; otherwise a child of
        // the same name in another namespace is passed over and the search goes on.
        if (owner_ns.empty() || xml::equals_ignoring_ascii_case(xml::effective_namespace(c), owner_ns)) return c;
    }
    return {};
}

pugi::xml_node append_member_element(pugi::xml_node owner, std::string_view name, pugi::xml_node before,
                                     bool owner_in_no_namespace) {
    std::string qualified(name);
    const std::string_view owner_prefix =
        owner_in_no_namespace ? std::string_view() : xml::prefix_of(xml::qualified_name(owner));
    // Under cac:Party the name ID becomes cac:ID, while a name that brings its own prefix is left
    // as it is.
    if (xml::prefix_of(name).empty() && !owner_prefix.empty()) qualified = std::string(owner_prefix) + ":" + qualified;
    return before ? owner.insert_child_before(qualified.c_str(), before) : owner.append_child(qualified.c_str());
}

// The node is a bare pugixml handle that owns nothing, so the document pointer travels with it.
// Schema and type are raw pointers and must outlive the view.
XmlView::XmlView(XmlDocumentPtr doc, const Schema* schema, const TypeDef* type, pugi::xml_node node)
    : doc_(std::move(doc)), schema_(schema), type_(type), node_(node) {}

// Accessors call this before they touch the tree, so a wrong name or kind throws without appending
// an element. Once it has returned, type_ is known to be set.
const MemberDef& XmlView::member(std::string_view name, std::initializer_list<MemberKind> kinds) const {
    if (!type_) throw XmlError(XmlErrorKind::UnknownMember, QStringLiteral("empty view has no member %1").arg(view_text(name)));
    const MemberDef* m = type_->member(name);
    if (!m) throw XmlError(XmlErrorKind::UnknownMember, QStringLiteral("%1 has no member %2").arg(view_text(type_->name), view_text(name)));
    for (MemberKind k : kinds)
        if (m->kind == k) return *m;
    throw XmlError(XmlErrorKind::UnknownMember,
                   QStringLiteral("%1.%2 is a %3 member").arg(view_text(type_->name), view_text(name), QLatin1String(kind_name(m->kind))));
}

pugi::xml_node XmlView::element_of(const MemberDef& m) const {
    // Search and append get the same flag: a root in no namespace is searched by name alone, and
    // its new children do not take its prefix.
    const bool no_ns = in_no_namespace(schema_, node_);
    if (pugi::xml_node found = find_member_element(node_, m.name, no_ns)) return found;
    return append_member_element(node_, m.name, {}, no_ns);
}

// A null result stands for an empty element. null_to_text is called just for its throw and its
// text is dropped; when it returns, the numeric and boolean readers turn the null into 0 or false.
std::optional<QString> XmlView::value_of(std::string_view name, MemberKind kind) const {
    const auto v = xml::element_value(element_of(member(name, {kind})));
    if (!v) xml::null_to_text(v);  // throws while strict null conversion is on
    return v;
}

QString XmlView::text(std::string_view name) const {
    return xml::element_text(element_of(member(name, {MemberKind::Text})));
}

// Leaves out null_to_text, so the caller sees the null even under strict conversion.
std::optional<QString> XmlView::value_or_null(std::string_view name) const {
    return xml::element_value(element_of(member(name, {MemberKind::Value})));
}

QString XmlView::value(std::string_view name) const { return xml::null_to_text(value_or_null(name)); }

qint32 XmlView::integer(std::string_view name) const {
    const auto v = value_of(name, MemberKind::Integer);
    return v ? to_integer(*v) : 0;
}

float XmlView::real(std::string_view name) const {
    const auto v = value_of(name, MemberKind::Real);
    return v ? to_real(*v) : 0.0f;
}

QString XmlView::attribute(std::string_view name) const {
    // Attributes belong to the view's own element, so element_of plays no part here.
    return to_qstring(xml::attribute_or_added(node_, member(name, {MemberKind::Attribute}).name).value());
}

XmlView XmlView::child(std::string_view name) const {
    const MemberDef& m = member(name, {MemberKind::Child});
    // element_of appends a missing child, so a chain such as child(a).child(b) leaves both
    // elements in the document even when it is only read.
    return XmlView(doc_, schema_, schema_->type(m.type), element_of(m));
}

XmlList XmlView::list(std::string_view name) const {
    const MemberDef& m = member(name, {MemberKind::Collection, MemberKind::Strings});
    // A list of strings gets no item type, and that null is what is_simple tests. The items stand
    // directly under this view's element, and asking for the list appends nothing.
    const TypeDef* item_type = m.kind == MemberKind::Collection ? schema_->type(m.type) : nullptr;
    return XmlList(doc_, schema_, node_, m.name, item_type, m.item_read);
}

// Here the view's own element is the collection, so the item name and type come from its type and
// not from a member.
XmlList XmlView::items() const {
    if (!type_ || !type_->is_collection_type())
        throw XmlError(XmlErrorKind::UnknownMember,
                       QStringLiteral("%1 is not a collection type").arg(type_ ? view_text(type_->name) : QString()));
    const TypeDef* item_type = type_->item_type.empty() ? nullptr : schema_->type(type_->item_type);
    return XmlList(doc_, schema_, node_, type_->item, item_type, type_->item_read);
}

void XmlView::set_text(std::string_view name, const QString& text) const {
    const MemberDef& m = member(name, {MemberKind::Text, MemberKind::Value});
    // Tested before element_of, so that a refused write does not append an element.
    if (!m.writable) throw XmlError(XmlErrorKind::UnknownMember, QStringLiteral("%1.%2 is read only").arg(view_text(type_->name), view_text(name)));
    xml::set_element_text(element_of(m), text);
}

void XmlView::set_integer(std::string_view name, qint32 v) const {
    xml::set_element_text(element_of(member(name, {MemberKind::Integer})), QString::number(v));
}

void XmlView::set_real(std::string_view name, float v) const {
    xml::set_element_text(element_of(member(name, {MemberKind::Real})), real_text(v));
}

bool XmlView::boolean(std::string_view name) const {
    const auto v = value_of(name, MemberKind::Boolean);
    if (!v) return false;
    const QString t = v->trimmed();
    // The comparison is case-sensitive: " true " passes once trimmed, "True" throws.
    if (t == QLatin1String("true") || t == QLatin1String("1")) return true;
    if (t == QLatin1String("false") || t == QLatin1String("0")) return false;
    throw XmlError(XmlErrorKind::Conversion, QStringLiteral("'%1' is not a valid boolean value").arg(*v));
}

quint32 XmlView::unsigned_integer(std::string_view name) const {
    const auto v = value_of(name, MemberKind::Unsigned);
    if (!v) return 0;
    bool ok = false;
    const QString t = v->trimmed();
    // A leading minus leaves ok false, so even "-0" ends in the exception below and the 0 is not
    // returned.
    const quint32 n = t.startsWith(u'-') ? 0 : t.toUInt(&ok);
    if (!ok) throw XmlError(XmlErrorKind::Conversion, QStringLiteral("'%1' is not a valid unsigned integer value").arg(*v));
    return n;
}

void XmlView::set_boolean(std::string_view name, bool v) const {
    xml::set_element_text(element_of(member(name, {MemberKind::Boolean})),
                          v ? QStringLiteral("true") : QStringLiteral("false"));
}

void XmlView::set_unsigned(std::string_view name, quint32 v) const {
    xml::set_element_text(element_of(member(name, {MemberKind::Unsigned})), QString::number(v));
}

void XmlView::set_attribute(std::string_view name, const QString& text) const {
    // The temporary UTF-8 bytes live to the end of the statement, which is enough because pugixml
    // copies the value.
    xml::attribute_or_added(node_, member(name, {MemberKind::Attribute}).name).set_value(text.toUtf8().constData());
}

// The item name is held as a view, so its characters must outlive the list. The owner's namespace
// is looked up once here and not again for each child tested.
XmlList::XmlList(XmlDocumentPtr doc, const Schema* schema, pugi::xml_node owner, std::string_view item_name,
                 const TypeDef* item_type, ItemRead item_read)
    : doc_(std::move(doc)), schema_(schema), owner_(owner), item_name_(item_name), item_type_(item_type),
      item_read_(item_read),
      owner_namespace_(in_no_namespace(schema, owner) ? std::string_view() : xml::namespace_uri(owner)) {}

bool XmlList::owner_in_no_namespace() const { return in_no_namespace(schema_, owner_); }

bool XmlList::is_item(pugi::xml_node c) const {
    if (c.type() != pugi::node_element) return false;
    const std::string_view name = xml::qualified_name(c);
    // A prefix on either side brings the namespace in: for the item name Note, a child cbc:Note
    // counts only if its namespace equals the owner's. With no prefix on either side the name
    // alone decides, which is looser than find_member_element.
    if (!xml::prefix_of(name).empty() || !xml::prefix_of(item_name_).empty())
        return xml::local_name(name) == xml::local_name(item_name_) &&
               xml::equals_ignoring_ascii_case(xml::effective_namespace(c), owner_namespace_);
    return name == item_name_;
}

int XmlList::count() const {
    int n = 0;
    for (pugi::xml_node c = owner_.first_child(); c; c = c.next_sibling())
        if (is_item(c)) ++n;
    return n;
}

// The handles are collected first, so a caller can add or remove children while going through
// them; the handle of a removed node must not be used again.
std::vector<pugi::xml_node> XmlList::item_nodes() const {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = owner_.first_child(); c; c = c.next_sibling())
        if (is_item(c)) out.push_back(c);
    return out;
}

pugi::xml_node XmlList::node_at(int index) const {
    if (index >= 0) {
        int n = 0;
        // n moves on only for items, because && skips the increment for other nodes.
        for (pugi::xml_node c = owner_.first_child(); c; c = c.next_sibling())
            if (is_item(c) && n++ == index) return c;
    }
    // Reached for a negative index or one past the last item. Nothing is returned after it, so
    // this call has to throw.
    throw_list_index(index);
}

XmlView XmlList::item(int index) const { return XmlView(doc_, schema_, item_type_, node_at(index)); }

std::vector<XmlView> XmlList::all() const {
    std::vector<XmlView> out;
    for (pugi::xml_node c : item_nodes()) out.emplace_back(doc_, schema_, item_type_, c);
    return out;
}

// A negative position appends. Others count child nodes of every kind, unlike the index of item:
// with a comment and two items as children, position 1 inserts before the first item, 3 appends
// and 4 throws.
pugi::xml_node XmlList::new_item(int position) const {
    const bool no_ns = owner_in_no_namespace();
    if (position < 0) return append_member_element(owner_, item_name_, {}, no_ns);
    int n = 0;
    for (pugi::xml_node c = owner_.first_child(); c; c = c.next_sibling())
        if (n++ == position) return append_member_element(owner_, item_name_, c, no_ns);
    // n is now the number of children, so a position just past the last one is still valid.
    if (n == position) return append_member_element(owner_, item_name_, {}, no_ns);
    throw_list_index(position);
}

XmlView XmlList::add() const { return XmlView(doc_, schema_, item_type_, new_item(-1)); }

XmlView XmlList::insert(int position) const {
    // Must be refused here, since new_item would take a negative position as a request to append.
    if (position < 0) throw_list_index(position);
    return XmlView(doc_, schema_, item_type_, new_item(position));
}

QString XmlList::string_item(int index) const {
    const pugi::xml_node n = node_at(index);
    // The modes differ on an empty element: Value may throw under strict null conversion,
    // TolerantValue gives an empty string.
    switch (item_read_) {
    case ItemRead::Text: return xml::element_text(n);
    case ItemRead::Value: return xml::null_to_text(xml::element_value(n));
    case ItemRead::TolerantValue: return xml::element_value(n).value_or(QString());
    }
    return {};
}

pugi::xml_node XmlList::add_string(const QString& text) const {
    const pugi::xml_node n = new_item(-1);
    xml::set_element_text(n, text);
    return n;
}

// Position counts child nodes and string_item counts items, so text inserted at 2 may be read back
// under a smaller index.
pugi::xml_node XmlList::insert_string(int position, const QString& text) const {
    if (position < 0) throw_list_index(position);
    const pugi::xml_node n = new_item(position);
    xml::set_element_text(n, text);
    return n;
}

// A bad index throws before anything is removed. Later items move down by one, so remove several
// from the highest index down.
void XmlList::remove(int index) const { owner_.remove_child(node_at(index)); }

XmlView bind_root(const XmlDocumentPtr& doc, const Schema& schema) {
    pugi::xml_node root = doc->document_element();
    if (!root) {
        root = doc->dom.append_child(std::string(schema.root_element).c_str());
        if (!schema.root_namespace.empty())
            root.append_attribute("xmlns").set_value(std::string(schema.root_namespace).c_str());
    } else {
        const bool name_ok = xml::name_matches(root, schema.root_element);
        // A schema without a root namespace accepts the root element in whatever namespace it
        // stands.
        const bool ns_ok = schema.root_namespace.empty() ||
                           xml::equals_ignoring_ascii_case(xml::effective_namespace(root), schema.root_namespace);
        if (!name_ok || !ns_ok) throw XmlError(XmlErrorKind::InterfaceCast, QStringLiteral("Interface not supported"));
    }
    // The view keeps the schema's address, so the schema must outlive it and the views and lists
    // taken from it.
    return XmlView(doc, &schema, schema.type(schema.root_type), root);
}

}  // namespace zeter::einvoice
