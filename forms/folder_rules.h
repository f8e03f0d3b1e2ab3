#pragma once
// Rules of the folder and file choices. The folder lock ("BLOKADA_MAPA": folders and
// files only inside the data folder, direktorij of current_company) is the core
// library's (core/files/folder_access.h: set_folder_block_reader, folder_block_on).
// The choice mode "E_MAIL_MAPA_ARHIV_NACIN_IZBIRE" comes from the program-parameter
// store, which registers its reader here; without one the store counts as not loaded.

#include <QString>

#include <functional>
#include <optional>

namespace zeter {

// 1 or 4: folder dialog from the desktop, 2: the directory form, 3 or 4 also centre
// the classic dialog; anything else: folder dialog from the computer.
void set_folder_choice_mode_reader(std::function<int()> reader);
// None while no parameter store is loaded.
std::optional<int> folder_choice_mode();

// True when path lies in data_folder or below. Both are made absolute and clean (links
// resolved as far as they exist) and compared as they are: Linux file names are
// case-sensitive. An empty folder holds nothing.
bool path_inside_folder(const QString& path, const QString& data_folder);
// The same with the data folder of current_company.
bool path_inside_data_folder(const QString& path);

}  // namespace zeter
