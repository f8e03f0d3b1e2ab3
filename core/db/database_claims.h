#pragma once
// Claims on embedded database files across lock folders (see shared_engine.h).

#include <QString>

namespace zeter::db {

// Processes share a database safely only through one lock folder (FIREBIRD_LOCK); the
// engine cannot tell that another process opened the same file through another one (a
// program of another system user), and the two would damage it. While an owner (a
// connection, a service run) claims a database file, a process of another lock folder
// is refused it here: false, with the reason in error. A file that is not there yet (a
// create) needs no claim, nor one this user may not write (the engine cannot change it).
// The claims are write locks on the database file itself, far past its end, one slot per
// lock folder: only who may write the file can make one. A file that is no plain file, or
// on which no lock can be held, is refused with the reason.
bool claim_database_file(const void* owner, const QString& database_file, QString* error);
// Ends the owner's claim (nothing when it holds none).
void release_database_file(const void* owner);

}  // namespace zeter::db
