#pragma once
// The server prefix ("MAP") in front of a database file name, with the dialog in which
// the user may correct both before they are joined.

#include <QString>

namespace zeter {

// Joins prefix and file name as core's compose_mapped_path does; with ask the user
// edits both first (cancelling returns the file name unchanged). Without a registered
// parameter dialog the ask is reported as not available and the file name returned.
QString compose_mapped_path(const QString& file_name, bool ask, const QString& server_prefix = {});

// The check of the dialog: with a prefix the file name must not hold "\\"; empty when
// the pair is acceptable.
QString mapped_path_error(const QString& file_name, const QString& server_prefix);

}  // namespace zeter
