#pragma once
// Reading and writing one value of an installation's INI file (merko.ini): every key of
// the administration tool and of the backup goes through here. The file keeps its code page, line ends,
// comments and the order of its lines; a write replaces it atomically. Values are written
// by ini_written_value (core/paths/merko_ini.h): each reads back as it was given.

#include <QString>

#include <stdexcept>
#include <utility>
#include <vector>

namespace zeter {

// The file could not be read or written; nothing was changed.
class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum IniAccess : int { kIniRead = 0, kIniWrite = 1 };

// Mode kIniRead: value := the key's value, or default_or_new when the key is missing;
// an empty value with a non-empty default becomes the default, which is written into the
// file. Mode kIniWrite: value := default_or_new, written. Other modes change nothing.
// The section is upper-cased; the key is used as given. Returns value. Throws
// IniFileError when an existing file cannot be read or the file cannot be written.
QString ini_value_read_write(const QString& ini_file, int mode, const QString& key, QString& value,
                             const QString& section, const QString& default_or_new);

// Writes one key (the section as given). Throws IniFileError, also for a file the reader
// would refuse as too large.
void write_ini_value(const QString& ini_file, const QString& section, const QString& key, const QString& value);

// Removes every line of the key from every section of that name (the reader finds the key
// in any of them); a missing file, section or key changes nothing. Throws IniFileError.
void delete_ini_value(const QString& ini_file, const QString& section, const QString& key);

// Replaces every line of the section by the entries, in one atomic write; later sections
// of the same name (a hand-edited file) go whole, as the reader would find their keys too.
// No entries erase the section with its heading. A missing section is appended. Throws
// IniFileError.
void replace_ini_section(const QString& ini_file, const QString& section,
                         const std::vector<std::pair<QString, QString>>& entries);

// The program's message of a settings file a change could not be written to: the file,
// and the error's own reason (a full disk, a refused access, a code page).
QString ini_write_failure_text(const QString& ini_file, const IniFileError& error);

}  // namespace zeter
