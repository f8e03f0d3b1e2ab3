#pragma once
// Text and value of an element as the bindings read them: an element without children
// is empty, one whose only child is a text or CDATA node reads as that node's value,
// and anything else cannot be read as text. A value is the text with empty meaning null.

#include <QString>

#include <pugixml.hpp>

#include <optional>

namespace zeter::einvoice::xml {

// Throws XmlError (TextNode) for content other than a single text.
QString element_text(pugi::xml_node element);
std::optional<QString> element_value(pugi::xml_node element);
// The same without throwing: nullopt for empty and for content other than a single text.
std::optional<QString> element_value_or_none(pugi::xml_node element);

// Makes a single text node with the text the element's only content.
// Throws XmlError (TextNode) for an element with other content.
void set_element_text(pugi::xml_node element, const QString& text);

// Null under the strict-null switch: an error when it is on, the empty text when off.
QString null_to_text(const std::optional<QString>& value);

// All text below the node, in document order (the text content of a DOM node).
QString text_content(pugi::xml_node node);

}  // namespace zeter::einvoice::xml
