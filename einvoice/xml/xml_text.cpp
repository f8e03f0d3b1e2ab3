#include "einvoice/xml/xml_text.h"

#include "einvoice/xml/strict_null_conversion.h"
#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"

namespace zeter::einvoice::xml {

namespace {

bool is_text(pugi::xml_node n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

[[noreturn]] void throw_text_node(pugi::xml_node element) {
    throw XmlError(XmlErrorKind::TextNode,
                   QStringLiteral("Element \"%1\" does not contain a single text node").arg(to_qstring(element.name())));
}

// The single text child, a null node for no children; false for any other content.
// An element of a read-only document that holds its text itself is its own text node.
bool single_text(pugi::xml_node element, pugi::xml_node& text) {
    const pugi::xml_node first = element.first_child();
    text = pugi::xml_node();
    if (*element.value()) {
        if (first) return false;
        text = element;
        return true;
    }
    if (!first) return true;
    if (!is_text(first) || first.next_sibling()) return false;
    text = first;
    return true;
}

}  // namespace

QString element_text(pugi::xml_node element) {
    pugi::xml_node text;
    if (!single_text(element, text)) throw_text_node(element);
    return text ? to_qstring(text.value()) : QString();
}

std::optional<QString> element_value(pugi::xml_node element) {
    QString text = element_text(element);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<QString> element_value_or_none(pugi::xml_node element) {
    pugi::xml_node text;
    if (!element || !single_text(element, text) || !text || !*text.value()) return std::nullopt;
    return to_qstring(text.value());
}

void set_element_text(pugi::xml_node element, const QString& text) {
    pugi::xml_node current;
    if (!single_text(element, current)) throw_text_node(element);
    if (current == element)
        throw XmlError(XmlErrorKind::TextNode,
                       QStringLiteral("Element \"%1\" is in a read-only document").arg(to_qstring(element.name())));
    if (!current) current = element.append_child(pugi::node_pcdata);
    current.set_value(text.toUtf8().constData());
}

QString null_to_text(const std::optional<QString>& value) {
    if (value) return *value;
    if (strict_null_conversion())
        throw XmlError(XmlErrorKind::NullConversion, QStringLiteral("Could not convert variant of type (Null) into type (String)"));
    return {};
}

QString text_content(pugi::xml_node node) {
    if (is_text(node)) return to_qstring(node.value());
    // An element of a read-only document may hold the text it begins with itself.
    QByteArray out(node.type() == pugi::node_element ? node.value() : "");
    // Walks the subtree by sibling and parent links: no recursion, whatever the depth.
    pugi::xml_node n = node.first_child();
    while (n) {
        if (is_text(n) || n.type() == pugi::node_element) out.append(n.value());
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != node && !n.next_sibling()) n = n.parent();
        if (!n || n == node) break;
        n = n.next_sibling();
    }
    return QString::fromUtf8(out);
}

}  // namespace zeter::einvoice::xml
