#pragma once
// Where the installation's settings file is and what the subsystem reads from its
// section PARAMS.

#include <QString>
#include <QStringList>

namespace zeter {

// installation_folder + "merko.ini" (an existing file of that name in another case
// counts), unless the first INIFILE= argument names an existing file: then that one.
QString settings_ini_path(const QStringList& arguments);
QString settings_ini_path();  // with the program's arguments

}  // namespace zeter
