#pragma once
// The pieces of a MIME mail that every mail of the program builds the same way.

#include <QByteArray>
#include <QString>

namespace zeter {

// An RFC 2047 encoded word of the text in UTF-8.
QByteArray encoded_word(const QString& text);
// Base64 of the data in lines of 76 characters, each ending with CRLF.
QByteArray base64_lines(const QByteArray& data);
// The same appended to out, written in place (no copies of out as it grows).
void append_base64_lines(QByteArray& out, const QByteArray& data);
// The length of base64_lines for that many bytes of data.
qsizetype base64_lines_size(qsizetype bytes);
// A header value on one line: a value cannot smuggle in another header.
QString one_line(const QString& s);

}  // namespace zeter
