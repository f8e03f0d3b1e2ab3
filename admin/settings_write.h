#pragma once
// Writing the settings back into merko.ini after an operation that changes where the
// databases are: the company list (through the register's saving, into ZAVIZ when
// asked) and, with a driver name, DriverName, DBEXT and MAP (with the port of a
// Firebird 5.0 server).

#include <QString>

namespace zeter {

class TSplash;
class Tform_zeti_v2;

struct SettingsWrite {
    QString driver_name;  // empty: the PARAMS keys stay as they are
    QString map;          // written as MAP; empty removes the key
    bool save_to_database = false;
};

// False when ZAVIZ or the settings file could not be written (the message has been
// shown); what was saved before the failure stays saved.
bool write_ini_settings(Tform_zeti_v2& form, const SettingsWrite& settings, TSplash* splash);

}  // namespace zeter
