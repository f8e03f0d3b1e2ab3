#pragma once
// Renaming the databases of an old installation from ".gdb" to ".fdb" without a backup:
// the companies and shared databases and, in every company folder, the data, attachments
// and documents databases of the current and past years. "fdb" becomes the installation's
// extension (DBEXT) only when every rename succeeded; every failure is a line of
// NapakeRnm.txt in the data folder, and an existing ".fdb" file is never overwritten.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zeter {

struct RenameOptions {
    QString installation_folder;  // ends with "/"
    std::vector<int> companies;   // empty: every numbered folder of the data folder
    bool unattended = false;      // a failed companies database does not stop the run
    std::function<void()> before_companies_db;  // closes the caller's connection to it
};

struct RenameOutcome {
    bool ok = false;   // every rename succeeded and DBEXT is "fdb"
    bool ran = false;  // false: refused before anything (told)
    QString log_path;
    QStringList renamed;  // "old -> new" of each file renamed
};

// The closing word of a run from the menu: what it renamed, or that nothing was and why.
QString rename_outcome_text(const RenameOutcome& outcome, const QString& installation_folder);

RenameOutcome rename_databases_to_fdb(const RenameOptions& options);

// The numbered company folders of a data folder, ascending.
std::vector<int> company_folders(const QString& installation_folder);

}  // namespace zeter
