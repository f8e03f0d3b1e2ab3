#pragma once
// The local-copy start: an installation whose merko.ini names a LOCALSTART folder runs
// the program from a copy on the workstation's own disk. The copy is written under a
// temporary name and renamed into place, so a running copy is never written into.

#include <QString>
#include <QStringList>

#include <optional>

namespace zeter {

// Where the program is to be copied for a LOCALSTART value ("LOCALTEMPDIR" = the
// private temporary folder); nullopt when nothing is to be done: empty value, a network
// folder, or the program already runs from there.
std::optional<QString> local_copy_target(const QString& program_file, const QString& local_start,
                                         const QString& temp_folder);

// Why a local folder or copy may not be trusted (a link on its way, a folder on its way
// that others may write, another owner, writable by the group or others); empty when it
// may, or when it does not exist.
QString local_copy_refusal(const QString& path);

// Copies the program to the target when the target is missing or its contents differ
// (SHA-256): the previous copy moves to "OldLocal" + its name first. Every folder of the
// target's path is judged from / under descriptors without following a link (made when
// missing); the copy is written, synced and read back through the folder's descriptor and
// counts only when its bytes are the program's. The copy keeps the program's time stamp and
// permissions. False when it failed or the folder or copy is refused (the reason in
// refusal; the old copy stays). copy_fd: the copy as checked, open for running (fexecve).
bool refresh_local_copy(const QString& program_file, const QString& target, QString* refusal = nullptr,
                        int* copy_fd = nullptr);

// Refreshes the copy at target and runs it from the checked descriptor in data_folder with
// the arguments and "LocalStart=" + data_folder: with wait, its exit code, else success once
// it started. nullopt with the reason in refusal when it was refused or could not start.
std::optional<int> run_local_copy(const QString& program_file, const QString& target, const QStringList& arguments,
                                  const QString& data_folder, bool wait, QString* refusal = nullptr);

// The whole start: the exit code to end with when the local copy ran in our place
// (started from the checked copy's descriptor with the arguments and "LocalStart=" + the
// data folder); a batch word waits
// for the copy and ends with its exit code, the program with windows ends at once.
// nullopt: go on from here.
std::optional<int> start_local_copy(const QString& program_file, const QStringList& arguments);

}  // namespace zeter
