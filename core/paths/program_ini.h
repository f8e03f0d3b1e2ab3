#pragma once
// The program's own INI file: the program folder (exe_dir) followed by the program name
// of the table definitions and ".ini", read as a whole at each call.

#include <QString>

namespace zeter {

// A missing file, section or key gives the default.
QString read_program_ini(const QString& section, const QString& key, const QString& default_value = {});
// The file read_program_ini reads; empty while the table definitions name no program.
QString program_ini_path();

}  // namespace zeter
