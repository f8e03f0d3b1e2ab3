#pragma once
// F3 of the console: the database the console connects to, picked as a file (turned
// into a server path under the MAP prefix) or typed with an optional user and
// password, asked again until the connection opens or the user gives up.

#include <QString>

#include <functional>

namespace zeter {

struct BrowseDatabaseChoice {
    QString map;
    QString user;
    QString password;  // kept in memory only
    // Picks an existing database file; false when none was picked (tests replace it).
    std::function<bool(QString& file)> pick_file;
};

// The path connected to, or a null text when the user gave up. connect opens the
// console's connection on a path and shows its own failure.
QString choose_browser_database(BrowseDatabaseChoice& choice, const QString& start_path,
                                const std::function<bool(const QString& path)>& connect);

// The database of a company of the data-folder layout (DBPath set): the company number
// and the kind (data, attachments, companies, shared) in "Izbira podatkovne baze
// (DbPath)", optionally the path edited by hand. Empty when the user gave up.
QString choose_company_database(BrowseDatabaseChoice& choice);
// The file of each kind for a company under DBPath: 0 data, 1 attachments, 2 the
// companies database, 3 the shared database.
QString company_database_choice_path(int company, int kind);
// The MAP dialog for a picked file: the path to connect to; the file name unchanged
// when the user gives up.
QString map_database_file(BrowseDatabaseChoice& choice, const QString& file);

}  // namespace zeter
