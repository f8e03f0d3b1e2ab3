#pragma once
// The pieces of a MIME mail that every mail of the program builds the same way: header
// fields folded at 78 characters, RFC 2047 encoded words of at most 75, and CR LF as the
// only line break (the base64 bodies: core/net/base64_lines.h).

#include <QByteArray>
#include <QList>
#include <QString>

namespace zeter {

// The text in UTF-8 as RFC 2047 encoded words of at most 75 characters each (the first
// at most first_word, for the room beside a field name), split between characters
// (never inside one); none for an empty text.
QList<QByteArray> encoded_words(const QString& text, int first_word = 75);
// A header field: the name, ":" and the tokens separated by blanks, folded before a token
// that would take the line past 78 characters. A token is never cut, so only a token
// longer than a line makes a longer one. Ends with CR LF.
QByteArray folded_header(const QByteArray& name, const QList<QByteArray>& tokens);
// The tokens of an unstructured value (a subject): its words when it is printable ASCII
// in words that fit a line, else encoded words. Line breaks count as blanks.
QList<QByteArray> text_tokens(const QString& text, int first_word = 75);
// A header value on one line: a value cannot smuggle in another header.
QString one_line(const QString& s);
// The text with every line break (CR LF, a lone LF or a lone CR) as CR LF.
QString crlf_line_breaks(const QString& text);

}  // namespace zeter
