#pragma once
// A local folder's name as the program joins file names to it.

#include <QString>

namespace zeter {

// The folder with one trailing "/"; an empty text stays empty (no folder is not the root).
inline QString with_slash(const QString& folder) {
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

}  // namespace zeter
