#pragma once
// The on-disk structure of a database file read from its header page, without a
// server: tells a database of an older or newer Firebird from one that is locked or is
// no database at all, when the running server refuses to open it.

#include <QString>

namespace zeter {

struct DatabaseStructure {
    bool readable = false;  // the file opened and holds a whole header
    bool firebird = false;  // its first page is a Firebird header page
    int major = 0;          // 11 Firebird 2.x, 12 Firebird 3.0, 13 Firebird 4.0 / 5.0
    int minor = 0;
};

DatabaseStructure read_database_structure(const QString& file);

// "Firebird-2.5", "Firebird-3.0" ... by the structure numbers; empty when unknown.
QString database_structure_name(const DatabaseStructure& structure);

}  // namespace zeter
