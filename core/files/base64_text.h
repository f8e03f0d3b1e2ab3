#pragma once
// Base64 of 8-bit texts: the text is taken in the ANSI code page (Windows-1250).

#include <QString>

namespace zeter {

// Standard alphabet with "=" padding, lines of 76 characters separated by CR LF.
QString base64_encode_text(const QString& text);
// Line breaks are skipped; the bytes come back as Windows-1250 text.
QString base64_decode_text(const QString& text);

}  // namespace zeter
