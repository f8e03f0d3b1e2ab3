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

// Why a local folder or copy may not be trusted (a link, another owner, writable by the
// group or others); empty when it may, or when it does not exist.
QString local_copy_refusal(const QString& path);

// Copies the program to the target when the target is missing or its contents differ
// (SHA-256): the previous copy moves to "OldLocal" + its name first. The copy keeps the
// program's time stamp and permissions and is read back before it counts. False when it
// failed or the folder or copy is refused (the reason in refusal; the old copy stays).
bool refresh_local_copy(const QString& program_file, const QString& target, QString* refusal = nullptr);

// The whole start: the exit code to end with when the local copy ran in our place
// (started with the arguments and "LocalStart=" + the data folder); a batch word waits
// for the copy and ends with its exit code, the program with windows ends at once.
// nullopt: go on from here.
std::optional<int> start_local_copy(const QString& program_file, const QStringList& arguments);

}  // namespace zeter
