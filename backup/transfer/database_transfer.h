#pragma once
// Transfer of one company database to another target path by a backup and a restore, so
// that the target is a freshly built copy. The source is only read. A target that
// exists is replaced only when nobody uses it: it is renamed aside, the new database is
// moved into its place and opened, and only then the old one is deleted; on any failure
// the old target comes back. The backup goes to a private temporary file, never to the
// company's own safety backup.

#include <QString>

namespace zeter {

struct TargetUse {
    bool in_use = false;  // someone is attached, or it could not be told
    QString reason;       // who, or why it could not be told
};

// Whether an existing database file is used by anyone else; a missing file is free.
TargetUse database_target_use(const QString& database_path);

// Removes what killed transfers left in folder: their backups, reports and restored
// copies (none that an engine holds). The number removed.
int remove_transfer_leftovers(const QString& folder);

// folder: the company's folder, with a trailing separator; database_file: the file's
// name there (empty: the company's data database); target_path: the full path of the new
// database. Every failure is shown; the source database is never changed.
bool transfer_database(const QString& folder, const QString& database_file, const QString& target_path,
                       int company);

}  // namespace zeter
