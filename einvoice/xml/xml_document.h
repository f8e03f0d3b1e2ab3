#pragma once
// A parsed XML document shared by the views over it, and the safe ways in: every input
// is size-capped, a DOCTYPE is refused (no DTD, no entities), the encoding is taken from
// the byte-order mark or the declaration, and a parse error names its offset.
// pugixml parses without recursion, so deep nesting costs memory, not stack.

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <string_view>

class QIODevice;

namespace zeter::einvoice {

// How texts are held. Editable: every text is a node of its own, as the bindings
// write them. ReadOnly: the text an element begins with is the element's own value, so
// that a reader visits half as many nodes; texts cannot be set (the readers never do).
enum class XmlTexts { Editable, ReadOnly };

struct XmlDocument {
    pugi::xml_document dom;
    XmlTexts texts = XmlTexts::Editable;
    // True when the document element holds every namespace declaration of the document
    // (as nearly all e-invoices do), so that no element below can change what a prefix
    // means. Known for documents parsed from UTF-8 bytes; false when not known.
    bool namespaces_declared_on_root_only = false;
    // The text that a document parsed in place (from UTF-8 bytes) is parsed into, its
    // last null included: the names and values of its nodes lie within it. Empty for
    // other documents.
    std::string_view in_place_text;
    pugi::xml_node document_element() const { return dom.document_element(); }
};
using XmlDocumentPtr = std::shared_ptr<XmlDocument>;

// The largest input, in bytes, that any loader accepts (64 MiB unless set).
qint64 xml_input_limit();
void set_xml_input_limit(qint64 bytes);

// Throws XmlError (TooLarge) for more bytes than the limit.
void check_xml_input_size(qint64 bytes);

// The whole stream from its start. Throws XmlError (Read, TooLarge).
QByteArray read_xml_input(QIODevice* stream);

// Bytes as the loaders pass them on: a byte-order mark is added to UTF-16 or UTF-32
// without one, and an 8-bit text whose declaration names an encoding other than UTF-8
// and Windows-1250 becomes UTF-8 with a byte-order mark. Throws XmlError (Encoding).
QByteArray normalise_xml_bytes(const QByteArray& bytes);

// The encoding that the declaration at the start of 8-bit bytes names, or empty.
QByteArray declared_encoding(const QByteArray& bytes);

// Parses raw bytes, decoded by their byte-order mark or declaration. Throws XmlError
// (TooLarge, Encoding, Parse, Doctype).
XmlDocumentPtr parse_xml_bytes(const QByteArray& bytes, XmlTexts texts = XmlTexts::Editable);
// Parses text that is already decoded; the declaration's encoding plays no part.
XmlDocumentPtr parse_xml_text(const QString& text);

}  // namespace zeter::einvoice
