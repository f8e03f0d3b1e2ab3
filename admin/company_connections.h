#pragma once
// The named connections of the administration tool in one place: a company's database by
// its kind letter, the companies and the shared database, a given database file; whether
// they exist; and whether the old or the newest Firebird tools are installed. The
// connect operations never raise: a database that does not open gives a connection that
// is not connected (or false).

#include <QString>

#include <memory>

namespace zeter {

namespace db {
class Connection;
}

// "BAZA_PODJETJE_IX": kind 'D' the documents database, 'P' the attachments database,
// any other the data database of the current year (a lower-case letter counts as upper).
void connect_company_database(int company, std::unique_ptr<db::Connection>& connection, bool create_missing, QChar kind);
void disconnect_company_database(std::unique_ptr<db::Connection>& connection);

// "BAZA_FIRME" and "BAZA_SKUPNA"; true when the database opened (the connection stays
// set either way and goes with disconnect_database). An opened "BAZA_SKUPNA" is the
// program's shared connection until disconnect_database lets it go.
bool connect_companies_database(std::unique_ptr<db::Connection>& connection);
bool connect_shared_database(std::unique_ptr<db::Connection>& connection);
// "BAZA_DIR_" + company: a database file given by the caller, for that company.
bool connect_database_file(std::unique_ptr<db::Connection>& connection, int company, const QString& file_name);
void disconnect_database(std::unique_ptr<db::Connection>& connection);

// The company databases lie in a hidden data folder on the server (DBPath is set).
bool hidden_layout();

// With a hidden data folder the company's data database is test-opened on the server;
// otherwise whether folder + number + "/merko.fdb" (by the database naming) exists.
bool company_database_exists(int company, const QString& folder);
// "firme.fdb" or "skupna.fdb": with a hidden data folder test-opened there, else whether
// the file exists. A missing one is told ("Baza FIRME.FDB ne obstaja!") when asked.
bool shared_database_exists(const QString& file_name, bool report);

// Whether the tools folder of Firebird 2.5 (or 5.0) is installed: the tools folder the
// version flags lead to names "Firebird_2_5" ("Firebird_5_0") and exists. The flags of
// the running program are left as they were.
bool firebird25_installed();
bool firebird50_installed();

}  // namespace zeter
