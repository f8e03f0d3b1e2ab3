#pragma once
// A folder's name as the program joins file names to it: a local folder, or a server's
// folder that may be written with backslashes.

#include <QString>

namespace zeter {

// The folder with one trailing "/"; an empty text stays empty (no folder is not the root).
inline QString with_slash(const QString& folder) {
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// A server's folder with one trailing separator of its own kind: "\\" when it is written
// with backslashes (a Windows server), else "/"; an empty text stays empty.
inline QString with_server_separator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
    return folder + (folder.contains(u'\\') ? u'\\' : u'/');
}

}  // namespace zeter
