#pragma once
// The e-SLOG 1.x binding: typed views over an issued invoice in the simple form, root
// IzdaniRacunEnostavni in no namespace (matched by name alone). Its types are data, in
// eslog1_types.cpp.

#include "einvoice/binding/xml_view.h"

class QIODevice;

namespace zeter::einvoice {

const Schema& eslog1_schema();

// The root view (TXMLIzdaniRacunEnostavni). Throws XmlError as load_eslog_document.
XmlView load_eslog1_invoice(QIODevice* stream);

}  // namespace zeter::einvoice
