#pragma once
// The names one database has in a batch cycle: its file name, the old ".gdb" name, the two
// temporary names of a reindex ("_rdx", "_rdx2"), its backup file, the folders, the subject
// of its log lines and the name of its ZIP file.

#include "backup/batch/batch_mode.h"

#include <QChar>
#include <QString>

namespace zeter {

// kind: V data, P attachments, D documents, F companies database, S shared database.
struct CycleDatabase {
    QChar kind;
    int company = 0;  // 0 for F and S
    int year = 0;     // 0 the current year
};

struct CycleNames {
    QString database_name;
    QString old_name;
    QString first_temporary;
    QString second_temporary;
    QString backup_file;
    QString database_folder;  // where this program sees the database, ends with "/"
    QString company_folder;   // backup and ZIP files, ends with "/"
    QString zip_word;
    bool server_folder = false;  // every database lives in the server data folder (DBPath)
};

// From the installation folder (ending in "/") and the company state.
CycleNames cycle_names(const CycleDatabase& db, const QString& installation_folder);

// The subject of the database's log lines: action word, kind, company, year.
QString cycle_item_text(const CycleDatabase& db, BatchMode mode);

enum class ZipNaming { Plain, Numbered, Stamped };
ZipNaming zip_naming(BatchMode mode);

// "Fb" + the code padded to 2 digits, "FbXy" when no code is known. The code: the run's,
// else the current company's server; above 29 it becomes 25 for an embedded archive of an
// old structure.
QString zip_version_tag(int run_code, bool embedded_old_structure);
// "Arh-" [year "-"] word [... by naming] "-" tag ".zip".
QString cycle_zip_name(const CycleDatabase& db, const QString& zip_word, ZipNaming naming, const QString& tag);

}  // namespace zeter
