#pragma once
// The packed text in which the synchronisation service carries its lists: the JSON text
// as UTF-8, raw DEFLATE (no zlib header or trailer, default level) and standard Base64.

#include <QByteArray>
#include <QString>

namespace zeter::cloud {

// Largest inflated list accepted; a larger one is refused as a possible deflate bomb.
inline constexpr qsizetype kMaxUnpackedBytes = qsizetype(256) << 20;

// Base64 on one line.
QString pack_list_text(const QString& json);
// Base64 broken after every 76 characters with CR LF.
QString pack_table_text(const QString& json);
// Reverses either packing (line breaks ignored); an empty input gives an empty text.
// Bad Base64, a stream that does not inflate, an incomplete stream or more than
// max_bytes of output raise CloudRecordError.
QString unpack_text(const QString& packed, qsizetype max_bytes = kMaxUnpackedBytes);
// The same from the packed bytes to the UTF-8 bytes of the text, without the copies a
// QString takes.
QByteArray unpack_bytes(const QByteArray& packed, qsizetype max_bytes = kMaxUnpackedBytes);

}  // namespace zeter::cloud
