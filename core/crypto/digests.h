#pragma once
// MD5 digests of texts and files, SHA-256, and the platform test for a 32-bit process on
// 64-bit Windows (always false here).

#include <QByteArray>
#include <QString>

namespace zeter {

// MD5 of an 8-bit text from which every byte of 128 or more is removed first.
QByteArray md5_digest(const QByteArray& text);
// The same of a text in the ANSI code page (Windows-1250), as 32 upper-case hex digits.
QString md5_hex(const QString& text);
// MD5 of a file's contents as upper-case hex; empty when the file does not exist.
// Throws CryptoError when it exists but cannot be read.
QString file_md5_hex(const QString& file_name);

QByteArray sha256_digest(const QByteArray& bytes);

inline bool is_wow64() { return false; }

}  // namespace zeter
