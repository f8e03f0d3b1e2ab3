#pragma once
// Firebird version codes (10, 15, 20, 21, 25, 30, 40, 50 for Firebird 1.0 to 5.0; 0 when
// they cannot be told), their names and the version list of the batch dialogs.

#include <QString>
#include <QStringList>

namespace zeter {

struct TPodatkiIBInfo;

// From the server's version flags of the information; with none set, from its on-disk
// structure (major_version, minor_version).
int firebird_version_code(const TPodatkiIBInfo& info);
// From an on-disk structure: 10.0 -> 10, 10.1 -> 15, 11.0 -> 20, 11.1 -> 21, 11.2 -> 25,
// 12.x -> 30, 13.0 -> 40, 13.1 -> 50; 0 for anything else.
int ods_version_code(int major, int minor);
// "Firebird-3.0" ..., "Interbase-5.6" (5), "Interbase-6.0" (6); "Firebird-X.Y" for any
// other code.
QString firebird_version_name(int code);

// "(verzija ni izbrana)", "Firebird-Verzija-5.0" ... "Firebird-Verzija-1.0".
QStringList firebird_version_items();
// The item of a code (0: none chosen) and back.
int firebird_version_index(int code);
int firebird_version_by_index(int index);

}  // namespace zeter
