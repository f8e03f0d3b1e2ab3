#pragma once
// The one error type of the XML layer and the bindings on it. The kind tells callers
// (and tests) what failed; the message is ready to be shown.

#include <QString>

#include <stdexcept>

namespace zeter::einvoice {

enum class XmlErrorKind {
    Read,            // the stream could not be read
    TooLarge,        // above the input size limit
    Encoding,        // unknown or undecodable encoding
    Parse,           // not well-formed XML
    Doctype,         // a DOCTYPE (DTDs and entities are never read)
    InterfaceCast,   // the document element is not the bound root
    TextNode,        // an element read as text holds something other than one text
    NullConversion,  // an empty value converted while strict null conversion is on
    Conversion,      // a value that is not a number of the member's kind
    ListIndex,       // an item position outside the collection
    UnknownMember,   // a member name that the type does not have (a program error)
};

class XmlError : public std::runtime_error {
public:
    XmlError(XmlErrorKind kind, const QString& message);

    XmlErrorKind kind() const { return kind_; }
    const QString& message() const { return message_; }

private:
    XmlErrorKind kind_;
    QString message_;
};

// Throws XmlError (ListIndex) for a position outside a list.
[[noreturn]] void throw_list_index(int index);

}  // namespace zeter::einvoice
