#pragma once
// Base64 bodies of mail parts: lines of 76 characters, each ending with CR LF, the last
// line padded. Whole lines are encoded with the processor's vector instructions where it
// has them (AVX2), else with a table of digit pairs.

#include <QByteArray>

namespace zeter {

// The data bytes of one whole line: 76 digits.
constexpr qsizetype kBase64LineBytes = 57;

// Base64 of the data in lines of 76 characters, each ending with CRLF.
QByteArray base64_lines(const QByteArray& data);
// The same appended to out, written in place (no copies of out as it grows).
void append_base64_lines(QByteArray& out, const QByteArray& data);
// The same lines of n bytes written at out (base64_lines_size(n) characters); the end.
char* write_base64_lines(const char* data, qsizetype n, char* out);
// The same without vector instructions, as a processor without them gets it.
char* write_base64_lines_portable(const char* data, qsizetype n, char* out);
// The length of base64_lines for that many bytes of data.
qsizetype base64_lines_size(qsizetype bytes);

}  // namespace zeter
