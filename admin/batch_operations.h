#pragma once
// The batch operations of the command line that libraries above this one carry out
// (backup copies, archives, transfer, version change ...). Each is a registration point:
// the library that does the work fills it at start-up; a word whose point is empty ends
// the program with a clear message and exit code 2.

#include <QString>

#include <functional>
#include <map>

namespace zeter {

class Tform_zeti_v2;

struct ArchiveRequest {
    QString folder;  // as typed; empty: the companies' own folders
    bool all_companies = false;
    bool rewrite = false;
    int from = 0;
    int to = 0;
};

struct TransferRequest {
    QString source_folder;  // ends with a separator
    QString file_name;
    QString target;
    int company = 0;
};

// Each returns true on success; a failure has been reported through the user interaction.
struct BatchOperations {
    std::function<bool(int copy_number)> backup_copy;
    std::function<bool(const ArchiveRequest&)> auto_archive;
    // Starts the tray with the archive schedule; the program then goes on.
    std::function<bool()> archive_schedule;
    std::function<bool(const QString& old_database, const QString& new_database)> embedded_archive_restore;
    std::function<bool(const TransferRequest&)> transfer;
    std::function<bool(const QString& program, const QString& parameters)> version_change;
    std::function<bool()> rename_databases;
    // The restore of every company for a new server into the form's just-made companies
    // database, from the archives of the databases named by the letters ("F" companies,
    // "S" shared).
    std::function<bool(Tform_zeti_v2& form, const QString& database_letters)> restore_all_for_new_server;
    // At the start, before any database of the data folder opens: what killed runs left
    // half-way is put right, by each library that runs such work under its own key (none
    // set: nothing to do).
    std::map<QString, std::function<void(const QString& data_folder)>> recover_interrupted_runs;
};

BatchOperations& batch_operations();

}  // namespace zeter
