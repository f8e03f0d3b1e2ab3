#pragma once
// A minimal OLE2 compound file (version 3, 512-byte sectors) holding one stream under the
// root, as the old spreadsheet format stores its "Workbook". A stream shorter than 4096
// bytes is padded to 4096 so that it lives in ordinary sectors (no mini stream).

#include <QByteArray>
#include <QString>

namespace zeter {

// The compound file's bytes; the stream name at most 31 characters.
QByteArray compound_file_with_stream(const QString& stream_name, QByteArray stream);

}  // namespace zeter
