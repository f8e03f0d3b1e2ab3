#pragma once
// The MAP setting of merko.ini: which server holds the databases and how that server
// sees the data folder. Checked and applied to current_company; a wrong value is an
// error that ends the program after its message.

#include <QString>

namespace zeter {

struct MapCheck {
    bool ok = true;
    QString message;  // the error box's text when not ok
};

// Applies MAP (or IP, which replaces it) to current_company: driver, ip_povezava, map,
// linux and, with LINUXDIR, exe_dir and installation_folder. data_on_local_disk: the data
// folder lies on this computer's own disk (then a MAP path inside the program folder is
// allowed). On return map holds the applied text.
MapCheck apply_map_setting(QString& map, const QString& ip, const QString& linux_dir, bool data_on_local_disk);
// The same, with the data folder's place judged once the map is applied.
MapCheck apply_map_setting(QString& map, const QString& ip, const QString& linux_dir);

// A map naming the server of a data folder on this computer's own disk is cut to the
// server and the drive of its path when the data folder lies inside that path
// ("server:C:\merko" -> "server:C:"; a path without a drive -> "server:"). A UNC map
// is taken in its server form. Any other map is returned as it is.
QString shorten_local_map(const QString& map, const QString& data_folder);

// The error box's caption.
QString map_error_caption();

}  // namespace zeter
