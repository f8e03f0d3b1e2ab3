#pragma once
// Opening a log or another file the program appends to: never through a symbolic link, so
// a link planted where a log goes cannot make the program write into another file.

#include <QString>

#include <sys/types.h>

class QFile;

namespace zeter {

enum class LogOpen { Append, Truncate };
// FolderGroup: a log that every user of the folder's group writes (see folder_group_file.h).
enum class LogSharing { Private, FolderGroup };

// Opens path for writing (appending or from the start); a missing file is made with mode
// (less the umask). A link, a folder, another special file or a file of several names in
// its place is refused: false, with the reason in *error (one this user may not write
// names its owner and mode). The file is closed first when it was open.
bool open_log_file(QFile& file, const QString& path, LogOpen how = LogOpen::Append, QString* error = nullptr,
                   mode_t mode = 0600, LogSharing sharing = LogSharing::Private);

}  // namespace zeter
