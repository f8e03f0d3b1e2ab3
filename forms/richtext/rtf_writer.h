#pragma once
// Our own RTF writer: the document's character formats (bold, italic, underline,
// strike-through, size, colour, font), alignment, indents and bullets, with every
// character above ASCII escaped so the text is plain ASCII in any database.

#include <QByteArray>

class QTextDocument;

namespace zeter {

// code_page: 1250 (the default), 1252 or 65001, declared as \ansicpg. Letters of the page
// are written as \'hh, all others as \uN.
QByteArray write_rtf(const QTextDocument& document, int code_page = 1250);

}  // namespace zeter
