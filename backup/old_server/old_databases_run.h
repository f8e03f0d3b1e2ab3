#pragma once
// "Arhiv-Restore vseh (Embedded / FB-4)": every database of the data folder tree (the
// folder itself, its subfolders, the server data folder) whose header page tells an older
// structure is backed up by the old server and restored by the installed one in its own
// place, optionally with a ZIP copy of the backup; the run is logged in
// "ArhResEmbedFb4.txt" and reported by mail.

#include <QChar>
#include <QString>

#include <vector>

namespace zeter {

class TSplash;

// One database of the run.
struct TArhResBaza {
    QChar Katera;            // F companies, S shared, V data, P attachments, D documents; none
    QString Mapa;            // folder, with a trailing separator
    QString FileName;
    int IntVer = 0;          // version code by the header page (10 ... 50)
    qint64 Size = 0;
    int Firma = 0;           // company, 0 none
    int Leto = 0;            // past year, 0 the current one
    bool SkritaMapa = false; // in the server data folder
};

// Kind, company and year by the file name (company and year only where the name
// carries them).
void classify_database_file(TArhResBaza& entry);

struct OldDatabasesChoices {
    int from = 0;
    int to = 0;  // 0: no upper bound
    bool zip = true;
    bool clear_log = false;
    QString report_address;
    int report_minutes = 5;
};

struct OldDatabasesCounters {
    int entries = 0;
    int processed = 0;
    int archived = 0;
    int compressed = 0;
    int restored = 0;
    int new_structure = 0;
    int errors = 0;
};

struct OldDatabasesResult {
    bool opened = false;  // the log could be opened
    bool cancelled = false;
    OldDatabasesCounters counters;
    QString log_path;
    QString mail_error;   // the last report mail that failed, why
};

// The ".fdb" files of base_folder (company 0), of its subfolders (company by the
// subfolder's name) and of server_folder (empty: none), of the range; F and S always.
// Sorted by company.
std::vector<TArhResBaza> collect_old_run_databases(const QString& base_folder, const QString& server_folder,
                                                   int from, int to, TSplash* splash = nullptr);

// The run over base_folder (the data folder, ending in "/"): log base_folder +
// "ArhResEmbedFb4.txt". server_folder: the server data folder as this program sees it.
OldDatabasesResult archive_restore_old_databases(const OldDatabasesChoices& choices, const QString& base_folder,
                                                 const QString& server_folder, TSplash* splash = nullptr);

// The report mail's subject and text.
QString old_run_report_subject(int percent);
QString old_run_report_body(const OldDatabasesCounters& counters, int percent, bool finished);

}  // namespace zeter
