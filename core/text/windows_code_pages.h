#pragma once
// The code pages that formatted texts from Windows programs declare (RTF \ansicpg,
// HTML charset): 1250 (the suite's own), 1252 and 65001 (UTF-8).

#include <QByteArray>
#include <QString>

namespace zeter {

// 1252 and 65001 as named; every other page reads as 1250. Every byte has a character.
QString decode_code_page(const QByteArray& bytes, int code_page);
// Characters the page lacks become '?' and set *ok to false (ok may be null).
QByteArray encode_code_page(const QString& text, int code_page, bool* ok = nullptr);

// One character of page 1250 or 1252; 0 when the page lacks it or it is not above 0x7F.
unsigned char code_page_byte(char16_t c, int code_page);

}  // namespace zeter
