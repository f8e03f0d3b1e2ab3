#pragma once
// The locations of the company databases that the maker's web programs keep in their own
// database (WebMerko2.fdb, table UPORABNIK_BAZE_PRAVICE): read from the settings of the
// shared database, and corrected when a company moves to a new number.

#include <QString>

namespace zeter {

namespace db {
class Connection;
}

struct WebDatabaseSettings {
    QString path;         // the web database; empty when not usable
    QString local_base;   // the local base folder registered for it; empty when not usable
    QString user;
    QString password;
    bool usable() const { return !path.isEmpty() && !local_base.isEmpty(); }
};

// Defines and opens the connection (named "WebBazaV2" by the caller); false (warned) when
// it does not connect or the settings are not there.
bool connect_web_database(db::Connection& c, const QString& path, QString user, QString password);

// The four values of SK_PARAM; path and folder cleared when a test connection fails.
WebDatabaseSettings read_web_database_settings();

// The base data folder of a LOKACIJA value (D:\Merko\12\MERKO.FDB gives D:\Merko\).
QString location_base_folder(const QString& location);
// Its company number, 0 when it has none.
int location_company_number(const QString& location);
// "(12) Kovinar" renumbered to 15 gives "(15) Kovinar".
QString renumber_company_name(int number, const QString& name);

// The rows of the company under the base folder moved to the new number; the count, or
// -1 when the web database could not be reached.
int update_web_locations_for_company(const WebDatabaseSettings& settings, const QString& base_folder, int old_number,
                                     int new_number);

// After the move into the hidden folder: every row under old_base (the base folder the
// web database knew) points into new_base (the hidden folder as the server sees it, with
// its trailing separator), a company's data database under its hidden name. The count, or
// -1 when the web database could not be reached.
int update_web_locations_for_hidden_folder(const WebDatabaseSettings& settings, const QString& old_base,
                                           const QString& new_base);

}  // namespace zeter
