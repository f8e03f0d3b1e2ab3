#pragma once
// The loading steps that the e-SLOG bindings share: the stream is read as text, the
// damage that some senders' tools leave in it is repaired, the text is parsed, and the
// document element is bound to the schema's root type.

#include "einvoice/binding/xml_view.h"

class QIODevice;

namespace zeter::einvoice {

// Drops a UTF-8 byte-order mark that was read as Windows-1250 ("ď»ż", first occurrence),
// drops what stands before "<?xml version=" when that starts at the 2nd to 9th
// character, and restores the first Č and the first č whose UTF-8 bytes lost their high
// bits (U+0044 U+000C and U+0044 U+000D).
void repair_eslog_text(QString& text);

// Throws XmlError: Read, TooLarge, Encoding, Parse, Doctype, InterfaceCast. A missing
// or empty stream is no error: the root is then a new, empty element.
XmlView load_eslog_document(QIODevice* stream, const Schema& schema);
// The same from bytes already read and normalised (see normalise_xml_bytes).
XmlView load_eslog_bytes(const QByteArray& normalised, const Schema& schema);

}  // namespace zeter::einvoice
