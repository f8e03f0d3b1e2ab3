#pragma once
// Marks of message texts: the line break (also of the text files the programs write) and
// the quote around a name.

#include <QString>

namespace zeter {

inline const QString kCrLf = QStringLiteral("\r\n");
inline const QString kQuote = QStringLiteral("\"");

}  // namespace zeter
