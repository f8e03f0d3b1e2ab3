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

// Copies the program to the target when the target is missing or differs (time stamp or
// size): the previous copy moves to "OldLocal" + its name first. The copy keeps the
// program's time stamp and permissions. False when it failed (the old copy stays).
bool refresh_local_copy(const QString& program_file, const QString& target);

// The whole start: returns true when the local copy was started with the arguments and
// "LocalStart=" + the data folder; this instance then ends. False: go on from here.
bool start_local_copy(const QString& program_file, const QStringList& arguments);

}  // namespace zeter
