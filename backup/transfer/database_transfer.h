#pragma once
// Transfer of one company database to another target path by a backup and a restore, so
// that the target is a freshly built copy. The source is only read. A target that
// exists is replaced only when nobody uses it, and in one rename: the new database is
// brought beside it under a name of the transfer's own and opened there first, so that the
// target's name holds the old database or the whole new one at every moment. The backup
// goes to a private temporary file, never to the company's own safety backup. A journal in
// the data folder names the folders of a run's own files, so that the next run or the
// program's start removes what a killed run left.

#include <QString>
#include <QStringList>

#include <optional>

namespace zeter {

struct TargetUse {
    bool in_use = false;  // someone is attached, or it could not be told
    QString reason;       // who, or why it could not be told
};

// Whether an existing database file is used by anyone else; a missing file is free.
TargetUse database_target_use(const QString& database_path);

// A name for a transfer's own file (a backup, a report, a restored copy) without its
// extension; remove_transfer_leftovers removes what carries it.
QString transfer_file_name();
// The files of one run (their names begin with its prefix `transfer_file_name()` gave), and
// the temporaries of their writers; a link of that name is left.
void remove_own_files(const QString& folder, const QString& prefix);

// Removes what killed transfers left in folder: their backups, reports and restored
// copies (none that an engine holds). The number removed.
int remove_transfer_leftovers(const QString& folder);

// The journal of a run: the folders of its own files, sealed (see sealed_journal.h).
bool write_transfer_journal(const QString& path, const QStringList& folders, int* code = nullptr);
// The folders a whole journal names; nullopt when it does not prove itself whole. One of an
// earlier version without the end line is whole when its JSON is (a cut one never parses).
// One this user does not obey (journal_owner.h) is nullopt too, with why in *refused.
std::optional<QStringList> transfer_journal_folders(const QString& journal, QString* refused = nullptr);

// At the program's start: what a killed transfer of the data folder left is removed
// (nothing while a transfer runs there). 1 when a killed run was cleared, else 0. A journal
// that is not whole is applied in no part and stays; the run's files are then looked for by
// their names in the company folders, and *told says so; one this user does not obey changes
// nothing, and *told says whose it is.
int recover_interrupted_transfers(const QString& data_folder, QString* told = nullptr);

// folder: the company's folder, with a trailing separator; database_file: the file's
// name there (empty: the company's data database); target_path: the full path of the new
// database. Every failure is shown; the source database is never changed.
bool transfer_database(const QString& folder, const QString& database_file, const QString& target_path,
                       int company);

}  // namespace zeter
