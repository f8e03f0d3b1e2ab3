#pragma once
// The in-process engine's lock folder (FIREBIRD_LOCK). Every process that opens a database
// file must reach it through the same lock folder, and whoever can write in that folder can
// make the engine of every other user of it change or open files by name: so it is never a
// place that others can write (the engine's own default, /tmp/firebird, is one).
//
// The folder is ".firebird-lock" in the data folder, made by the first program that needs
// it with the data folder's owner (when run by root) and group, and mode 2770 when the data
// folder's group may write the data (else 0700). The system users who share a data folder
// share its databases through it; a user who cannot write the data folder can neither make
// it nor enter it. A folder named in FIREBIRD_LOCK from outside is used instead when it is
// safe (a folder, no link, of this user or root, that others cannot write).
//
// Root's engine hands the files it makes there to the user and group "firebird" (where
// there is one), which the data folder's other users could not open afterwards: so root
// shares the data folder's lock folder only where the data folder's group is "firebird"
// (or nobody but root writes the data), and otherwise keeps one of its own for that data
// folder in /run/zeter-firebird, which only root writes.

#include <QString>

namespace zeter::db {

// The data folder's lock folder name.
inline constexpr char kEngineLockFolderName[] = ".firebird-lock";

// Why the folder given in FIREBIRD_LOCK may not hold the engine's locks; empty when it may.
// canonical: the folder's path with no link in it.
QString given_lock_folder_problem(const QString& folder, QString* canonical = nullptr);

// The data folder's lock folder, made when missing; empty with the reason in *error when
// there can be none (the data folder others can write, the lock folder a link, of another
// owner, open to users who may not write the data).
QString data_lock_folder(const QString& data_folder, QString* error);

// Sets FIREBIRD_LOCK before any database call and before any thread: the given folder when
// safe, else the data folder's. When neither can be used the in-process engine is refused
// (embedded_engine_refusal) and FIREBIRD_LOCK names a folder that can never exist, so that
// no tool the program starts falls back to the engine's default. Returns the refusal.
QString set_engine_lock_folder(const QString& data_folder);

// Why the in-process engine may not be used in this process; empty when it may.
QString embedded_engine_refusal();

}  // namespace zeter::db
