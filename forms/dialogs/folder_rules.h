#pragma once
// Rules of the folder and file choices. The folder lock ("BLOKADA_MAPA": folders and
// files only inside the data folder, direktorij of current_company) and the rule of what
// is inside a folder are the core library's (core/files/folder_access.h).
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

}  // namespace zeter
