#pragma once
// The folder lock of the folder and file choices: with the program parameter
// "BLOKADA_MAPA" on, folders and files may only be chosen inside the data folder
// (direktorij of current_company). The parameters come from the program-parameter
// store, which registers its reader here; without one the lock is off and the folder
// choice mode ("E_MAIL_MAPA_ARHIV_NACIN_IZBIRE") is 0.

#include <QString>

#include <functional>

namespace zeter {

struct FolderChoiceParameters {
    bool loaded = false;      // the program-parameter store is open
    bool blokada_mapa = false;
    int nacin_izbire = 0;     // 1 or 4 folder dialog from the desktop, 2 the directory form
};

using FolderChoiceParametersSource = std::function<FolderChoiceParameters()>;
FolderChoiceParametersSource set_folder_choice_parameters_source(FolderChoiceParametersSource source);
FolderChoiceParameters folder_choice_parameters();

// True when path lies in data_folder or below. Both are made absolute and clean
// (links resolved where they exist) and compared as they are: Linux file names are
// case-sensitive. An empty data folder holds nothing.
bool path_inside_folder(const QString& path, const QString& data_folder);
// The same with the data folder of current_company.
bool path_inside_data_folder(const QString& path);

}  // namespace zeter
