#pragma once
// The in-process engine's lock folder (FIREBIRD_LOCK). Every process that opens a database
// file must reach it through the same lock folder, and whoever can write in that folder can
// make the engine of every other user of it change or open files by name: so it is never a
// place that others can write (the engine's own default, /tmp/firebird, is one).
//
// A link at one of the engine's files would make this user's engine open or chown any file
// of this user's, so the lock folder is this user's alone (0700), never shared by a group, for root and for every user.
// The data folder's owner uses ".firebird-lock" in the data folder, made when missing, where nobody else may write the
// data folder; where its group may, a member could turn that name, so the owner, as any other user, keeps one of its
// own for that data folder, reached only through folders nobody else may write: root in /run/zeter-firebird, a user in
// /run/user/<uid>/zeter-firebird while the session's folder is there, else in
// ~/.cache/zeter-firebird. Several system users who work on one database at the same time
// go through the server; in the in-process engine the claims (database_claims.h) refuse the
// second. A folder named in FIREBIRD_LOCK from outside is used instead when it is safe (a
// folder, no link, of this user or root, that no group and no other user may write, nor any folder on its way but
// a sticky one such as /tmp for a folder of this user or root).

#include <QString>

namespace zeter::db {

// The data folder's lock folder name.
inline constexpr char kEngineLockFolderName[] = ".firebird-lock";

// Why the folder given in FIREBIRD_LOCK may not hold the engine's locks; empty when it may.
// canonical: the folder's path with no link in it.
QString given_lock_folder_problem(const QString& folder, QString* canonical = nullptr);

// This user's lock folder for the data folder, made when missing; empty with the reason in
// *error when there can be none (the data folder everybody can write, the lock folder a
// link, of another owner, open to a group or to others).
QString data_lock_folder(const QString& data_folder, QString* error);

// Sets FIREBIRD_LOCK before any database call and before any thread: the given folder when
// safe, else the data folder's. When neither can be used the in-process engine is refused
// (embedded_engine_refusal) and FIREBIRD_LOCK names a folder that can never exist, so that
// no tool the program starts falls back to the engine's default. Returns the refusal.
QString set_engine_lock_folder(const QString& data_folder);

// Why the in-process engine may not be used in this process; empty when it may.
QString embedded_engine_refusal();

}  // namespace zeter::db
