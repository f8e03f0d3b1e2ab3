#pragma once
// Firebird version codes of a server or database (10, 15, 20, 21, 25, 30, 40, 50 for
// Firebird 1.0 to 5.0; 5 and 6 for InterBase; 0 when it cannot be told), their names
// and their positions in the choice lists, newest first.

#include <QString>

namespace zeter {

struct TPodatkiIBInfo;

// The first version flag that is set decides; with none the on-disk structure does.
int firebird_version_code(const TPodatkiIBInfo& info);
// "Firebird-3.0" ...; "Firebird-X.Y" for a code not in the table.
QString firebird_version_name(int code);
// 1 (Firebird 5.0) to 8 (Firebird 1.0); 0 otherwise.
int firebird_version_index(int code);
// The code at a position 1 to 8; 0 otherwise.
int firebird_version_by_index(int index);

}  // namespace zeter
