#pragma once
// Company databases by number: the connection of a company's database is defined by the
// file-name and folder rules; the companies database opens as "MERKO_FIRME".

#include <QString>

#include <memory>

namespace zeter::db {
class Connection;
}

namespace zeter {

struct CompanyDatabaseRequest {
    int company = 0;            // below 1: the shared databases of the data folder
    QString file_name;          // empty: the company's data database
    bool create_if_missing = false;
    int map_kind = 0;
    QString map;                // empty: the installation's map, map kind and map folder
    QString server_login_source;
    QString map_folder;
    int year = -1;
    int past_year = 0;
};

// Defines the connection (opens nothing; creates a missing database when asked).
void open_company_database(db::Connection& c, const CompanyDatabaseRequest& request);

// A new connection "MERKO_FIRME" + suffix to the companies database, defined and opened.
// Throws DbException when it does not open.
std::unique_ptr<db::Connection> open_firme_connection(bool create_if_missing, const QString& suffix = {});

// Whether a company database exists (opens and closes a test connection).
bool test_database(const QString& file_name, int year, int company, const QString& folder, int path_kind);
bool company_database_ok(const QString& file_name, int year, int company, const QString& folder);

}  // namespace zeter
