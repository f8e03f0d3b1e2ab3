#pragma once
// Reads a whole XML stream into text, in the encoding its byte-order mark or its
// declaration implies. Used by the loaders of documents that arrive as streams.

#include <QString>

class QIODevice;

namespace zeter {

// The stream's bytes from position 0 as text. A byte-order mark decides the encoding
// (and is dropped). Without one, a declaration "<?xml version" that starts within the
// first nine characters and, in its first 100 characters, names UTF-8 or no encoding
// at all means UTF-8; anything else is read as Windows-1250, the suite's code page.
// Every line, the last one included, ends with CR LF. A missing or unreadable stream
// and bytes that do not decode give the empty text; nothing is raised.
QString xml_stream_to_text(QIODevice* stream);

}  // namespace zeter
