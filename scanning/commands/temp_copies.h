#pragma once
// Temporary copies of stored files (preview, print, mail, dropped contents): always a new
// file of mode 0600 in the private temporary folder, named after the stored name's last
// part; an existing file or link is never followed or replaced, a counter " (n)" is added
// instead.

#include <QByteArray>
#include <QString>

namespace zeter::scanning {

// The last part of a stored name (after its last "/", "\" or drive colon), trimmed; empty
// for a name that gives "", "." or "..".
QString temp_copy_base_name(const QString& stored_name);

// A new file in `folder` (empty: the private temporary folder) named after the stored name,
// "name (n).ext" when the name is taken, holding the bytes. Returns its path, or empty with
// *error set (a refused name, no private folder, a write error: nothing is left behind).
QString create_temp_copy(const QString& stored_name, const QByteArray& contents, QString* error,
                         const QString& folder = {});

}  // namespace zeter::scanning
