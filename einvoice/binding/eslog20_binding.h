#pragma once
// The e-SLOG 2.0 binding: typed views over an incoming invoice, root Invoice in
// "urn:eslog:2.00", holding the INVOIC message M_INVOIC and an optional XML signature.
// Segments (S_), segment groups (G_SG), composites (C_) and simple data elements (D_)
// are named as in the UN/EDIFACT directory; every D_ member is text. The types are data,
// in eslog20_types.cpp.

#include "einvoice/binding/xml_view.h"

class QIODevice;

namespace zeter::einvoice {

inline constexpr std::string_view k_eslog20_namespace = "urn:eslog:2.00";

const Schema& eslog20_schema();

// The root view (TXMLInvoice). Throws XmlError as load_eslog_document; a root Invoice
// that is not in "urn:eslog:2.00" (ASCII case ignored) is InterfaceCast.
XmlView load_eslog20_invoice(QIODevice* stream);

}  // namespace zeter::einvoice
