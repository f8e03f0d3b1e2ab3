#pragma once
// The Firebird installations of this computer and the choice of the one whose tools the
// program uses: kept in the setting MapaOrodij of section Firebird (where the Windows
// suite wrote the server's DefaultInstance into the registry).

#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

struct FirebirdInstallation {
    QString version;  // "5.0" ... "1.5"
    QString tools_folder;  // with a trailing "/"
};

// /opt/firebird, /usr/local/firebird and Debian's packaged server.
QStringList default_firebird_base_folders();

// Newest first: every base folder holding a version's security database and its gbak
// (bin/gbak), and Debian's packaged 3.0 (its security database under /var/lib/firebird,
// the tools in /usr/bin).
std::vector<FirebirdInstallation> find_firebird_installations(const QStringList& base_folders);

// Writes the folder into the setting when it is not empty and differs from the stored
// one; changed tells whether it was written. False when the write failed (the store has
// shown its error).
bool write_firebird_location(const QString& tools_folder, bool* changed = nullptr);

}  // namespace zeter
