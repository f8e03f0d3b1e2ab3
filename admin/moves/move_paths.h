#pragma once
// Where the moves find a company's files: its folder in the data folder, the hidden data
// folder of the installation and the names of the databases there.

#include <QString>

namespace zeter {

// installation_folder + number + "/".
QString company_folder(int company);
// The hidden data folder (DBPath without its server part) with a trailing "/"; empty in
// the folder layout.
QString hidden_data_folder();
// The hidden data folder of a DBPath value ("server:path" or a path), as hidden_data_folder.
QString hidden_folder_of(const QString& db_path);
// "V" + the number in four digits + "_".
QString hidden_name_prefix(int company);
// A database by its extension: ".fdb" or the installation's DBEXT, without regard to case.
bool is_database_file_name(const QString& file_name);
// Why the settings file, or its folder (an atomic write makes its temporary there), may not
// be written: the box text with the system's reason (ini_write_failure_text); empty when
// both may.
QString ini_unwritable_text(const QString& ini_file);

}  // namespace zeter
