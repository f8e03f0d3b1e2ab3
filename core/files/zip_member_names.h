#pragma once
// How a member's stored name is read when it is unpacked: the one rule of every ZIP reader
// here (backslashes taken for slashes, a trailing slash naming a folder).

#include <QString>

#include <optional>

namespace zeter {

// The stored name's last part, the name a member is unpacked under without its folders.
QString zip_member_bare_name(const QString& stored);
// Whether the stored name is that of a folder (it ends with a slash).
bool zip_member_is_folder(const QString& stored);
// The stored name as a "/"-separated path under the folder it is unpacked into, "."
// parts dropped; none when it would leave that folder (an absolute path, a drive letter,
// a ".." part).
std::optional<QString> zip_member_relative_path(const QString& stored);

}  // namespace zeter
