/*
 * Saves the company register first and goes on to the PARAMS keys DriverName, DBEXT and MAP only
 * when that succeeded. An empty driver name ends the work after the register, with success. With a
 * connection, the server information of the current company decides about DBEXT and the port in
 * MAP; without one, DBEXT is written regardless and the Firebird installations found on this
 * computer decide about the port.
 */
#include "admin/settings_write.h"

#include "admin/data_folder.h"
#include "admin/firebird_location.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/register/register_save.h"
#include "core/db/connection.h"
#include "core/paths/ini_values.h"
#include "core/paths/server_names.h"
#include "core/server/server_info.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"

namespace zeter {

namespace {

bool firebird50_installation_found() {
    for (const FirebirdInstallation& f : find_firebird_installations(default_firebird_base_folders()))
        if (f.version == QLatin1String("5.0")) return true;
    return false;
}

// The drive of a Windows path ("C:"); a path of this system has none.
QString drive_of(const QString& path) {
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter() ? path.left(2) : QString();
}

void write_params(const QString& ini, const QString& key, const QString& value) {
    QString stored;
    ini_value_read_write(ini, kIniWrite, key, stored, QStringLiteral("PARAMS"), value);
}

}  // namespace

bool write_ini_settings(Tform_zeti_v2& form, const SettingsWrite& settings, TSplash* splash) {
    const QString ini = settings_ini_path();
    db::Connection* c = form.baza_firme();
    const bool connected = c && c->connected();
    const bool pisi_ini = program_globals().arguments.value(0).compare(QLatin1String("INI"), Qt::CaseInsensitive) == 0;

    RegisterSaveRequest request;
    request.connection_name = c ? c->name() : QString();
    // Both targets can be set at once: with INI as the program's first argument the register goes
    // to the settings file even when the database takes it too.
    request.to_database = settings.save_to_database && form.ok_baza_firme && connected;
    request.to_ini = pisi_ini || !form.ok_baza_firme;
    request.ini_file = ini;
    request.data_folder = installation_folder();
    QString error;
    if (!save_company_register(form.mtFirme(), request, splash, &error)) {
        show_error(error);
        return false;
    }

    const QString driver = settings.driver_name.trimmed();
    if (driver.isEmpty()) return true;
    try {
        write_params(ini, QStringLiteral("DriverName"), driver.toUpper());
        // Must come before IBInfo is read below, so that the version flags are those of the
        // connected server.
        if (connected) refresh_company_server_info(c, false);
        const TPodatkiIBInfo& info = current_company().IBInfo;
        // On a connected server without ver_fb_20 the key keeps whatever value it had.
        if (!connected || info.ver_fb_20) write_params(ini, QStringLiteral("DBEXT"), QStringLiteral("fdb"));
        QString map = settings.map.trimmed();
        if (connected ? info.ver_fb_5x : firebird50_installation_found()) {
            // Firebird 5.0 beside an older server listens on its own port.
            if (map.isEmpty()) map = QStringLiteral("Localhost:") + drive_of(ini);
            // A settings file on drive C: with an empty map reaches this call as "Localhost:C:"; a
            // map that was given keeps its own text up to here.
            map = set_port_in_map(map, QStringLiteral("3055"), false);
        }
        if (!map.isEmpty())
            write_params(ini, QStringLiteral("MAP"), map);
        else
            delete_ini_value(ini, QStringLiteral("PARAMS"), QStringLiteral("MAP"));
    } catch (const IniFileError& e) {
        show_error(ini_write_failure_text(ini, e));
        return false;
    }
    return true;
}

}  // namespace zeter
