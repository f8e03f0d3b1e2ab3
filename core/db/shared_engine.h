#pragma once
// The in-process engine shares its databases with the program's other processes (a
// nightly archive while the main form is open) and with the tools they start. Firebird 3
// takes the engine's ServerMode only from the firebird.conf of its root folder, and the
// root from FIREBIRD as the client library first starts (at the first database call, not
// as the library loads); with the default mode (Super) a process holds each database it
// opens for itself.

#include <QString>

namespace zeter::db {

// The root folder in the private folder given: the system's firebird.conf with ServerMode
// SuperClassic, the package's plugins and messages linked, its character sets copied (they
// are not found through a link). Made once under a temporary name and renamed into place,
// so processes that start together find it whole. Empty when it cannot be made.
QString shared_engine_root(const QString& private_folder);

// When FIREBIRD is not set: makes the root and names it in FIREBIRD, for the in-process
// engine and the tools the program starts. Call it first in main, before any thread and
// any database call. Where the private folder is not to be had (another user made it),
// the root is made in this run's private temporary folder; when none can be made, says so
// on the error output, and the engine keeps its default.
void share_embedded_databases(const QString& private_folder);

}  // namespace zeter::db
