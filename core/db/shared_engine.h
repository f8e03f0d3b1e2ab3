#pragma once
// The in-process engine shares its databases with the program's other processes (a
// nightly archive while the main form is open) and with the tools they start. Firebird 3
// takes the engine's ServerMode only from the firebird.conf of its root folder, and the
// root only from FIREBIRD as the process starts; with the default mode (Super) a process
// holds each database it opens for itself.

#include <QString>

namespace zeter::db {

// The root folder in the private folder given: the system's firebird.conf with ServerMode
// SuperClassic, the package's plugins and messages linked, its character sets copied (they
// are not found through a link). Made once under a temporary name and renamed into place,
// so processes that start together find it whole. Empty when it cannot be made.
QString shared_engine_root(const QString& private_folder);

// When FIREBIRD is not set: makes the root, names it in FIREBIRD and starts the program
// again in its place (same process, same arguments). Returns when the process goes on
// as it is: FIREBIRD was set already, or the root or the new start failed (then said on
// the error output, and the engine keeps its default).
void share_embedded_databases(const QString& private_folder, char** argv);

}  // namespace zeter::db
