#pragma once
// The UBL 2.x schema namespaces have one shape, "urn:oasis:names:<family>:ubl:schema:xsd:"
// followed by the schema's name ("Invoice-2", "CommonBasicComponents-2", ...). They are
// recognised by that shape; the namespace of an element the binding adds is made in the
// family of the document it goes into.

#include <QByteArrayView>

#include <string>
#include <string_view>

namespace zeter::einvoice {

enum class UblSchema { None, Invoice, CreditNote, Basic, Aggregate };

// The schema a namespace URI names. With ignore_case, ASCII case is ignored in the fixed
// parts and in the schema's name; the family is any non-empty text without a colon.
UblSchema ubl_schema_of(std::string_view uri, bool ignore_case);

// The namespace of a schema in the family of like, a UBL namespace; empty when like is
// none.
std::string ubl_namespace_like(std::string_view like, UblSchema schema);

// True when the text holds the namespace of the schema (exactly, as documents carry it).
bool contains_ubl_namespace(QByteArrayView text, UblSchema schema);

}  // namespace zeter::einvoice
