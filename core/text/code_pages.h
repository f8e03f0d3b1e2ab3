#pragma once
// The Slovene letters (ć č đ š ž Ć Č Đ Š Ž) between the forms in which the suite's files,
// printers and older databases hold them: proper letters, plain letters, the 7-bit
// national forms ("{" for š ...), CP852 codes read as Windows-1250 characters, and UTF-8
// pairs read as Windows-1250 characters.

#include <QString>

namespace zeter {

// code_page  -1: unchanged.  8: the UTF-8 bytes of the text, each read as a Windows-1250
// character.  437 / 852: proper letters to the 7-bit / CP852 forms.  -437 / -852: those
// forms to plain letters; any other negative value: proper letters to plain ones.
// 0, 1250 and the rest: the form the text arrived in is detected and turned into proper
// letters ("@" is not counted as a 7-bit form when detecting, but converted).
QString convert_code_page(const QString& text, int code_page);

// č ć š ž Č Ć Š Ž đ Đ -> c c s z C C S Z d D
QString strip_slovene_letters(const QString& text);

}  // namespace zeter
