#pragma once
// The header record of a gbak backup file: record type 0, attribute 2 (backup format)
// of length 4, then the format number, little-endian. Firebird 2.5 and later write
// format 9 or more.

#include <QString>

#include <optional>

namespace zeter {

// The backup format number; nullopt when the file cannot be read or does not start with
// the header record.
std::optional<int> backup_format_number(const QString& path);

// Five bytes 0, 2, 4, 9 or more, 0: a backup of Firebird 2.5 or later. An unreadable
// file counts as old.
bool is_new_format_backup(const QString& path);

}  // namespace zeter
