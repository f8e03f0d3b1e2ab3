#pragma once
// The light scrambling of stored secrets such as the proxy password: a one-byte XOR of
// the Windows-1250 text, optionally packed in Base64. It hides a value from a glance; it
// is no encryption.

#include <QString>

namespace zeter {

// The text cut to 255 bytes; with encode the XOR-ed bytes as Base64 (lines of 76 with
// CR LF), cut to 255 characters.
QString scramble_text(const QString& text, bool encode);
QString unscramble_text(const QString& text, bool encoded);

}  // namespace zeter
