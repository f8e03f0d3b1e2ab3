#pragma once
// Bringing a company's databases online or shutting them down through the Firebird
// services, and telling the state of a database by opening it.

#include "core/db/services.h"
#include "core/state/company_state.h"

#include <QString>

namespace zeter {

enum DatabaseState : int { kDatabaseShutDown = 0, kDatabaseOnline = 1, kDatabaseMissing = -1 };

// Opens the database on a connection "Test-OnLine" with the login: 1 when it opens, 0
// when the server refuses it as shut down or of an unsupported on-disk structure, else -1.
int database_online_state(const QString& database_path, TUporabnik login = TUporabnik::Merko);
// "OnLine", "ShutDown", "NotExist".
QString database_state_name(int state);

// The full paths of a company's databases for a year (below 1: the current year, with the
// documents database when documents is set), as the server sees them: the companies
// database's path with "firme.fdb" replaced by each name (in the data folder layout
// behind the company number and the server's separator).
struct CompanyDatabasePaths {
    QString data;
    QString attachments;
    QString documents;  // empty for a past year or without documents
};
CompanyDatabasePaths company_database_paths(const QString& companies_database, int company, int year, bool documents);

enum class DatabaseAction { Information = 0, Online = 1, Shutdown = 2 };

// The action on the paths through the services of the server (the address's host part),
// then the state report: "- Baza-Podatki" + year text + ": " + state, one line each with
// CR LF. A failed service call is reported in the error text; the report still tells the
// actual states.
QString change_database_state(const db::ServiceLogin& login, const CompanyDatabasePaths& paths, DatabaseAction action,
                              const QString& year_text, QString* error = nullptr);

}  // namespace zeter
