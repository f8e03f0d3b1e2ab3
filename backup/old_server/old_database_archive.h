#pragma once
// One database of an older on-disk structure carried over to the installed server: the
// word "ArhResFb4" with the old and the new path, and the opening of a companies database
// of Firebird 2.x. The outcome is told in message boxes.

#include <QString>

namespace zeter {

// old_path: the old database; new_path: where its restore goes (empty for the companies or
// the shared database: in its own place). A path without a folder lies in the data
// folder. True when the backup and the restore both worked.
bool archive_old_restore_new_database(QString old_path, QString new_path);

}  // namespace zeter
