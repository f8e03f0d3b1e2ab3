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

// The MAP dialog for a picked file: the path to connect to; the file name unchanged
// when the user gives up.
QString map_database_file(BrowseDatabaseChoice& choice, const QString& file);

}  // namespace zeter
