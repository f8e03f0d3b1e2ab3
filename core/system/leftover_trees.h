#pragma once
// Removing the folders a killed run left behind (unpacked backups, extractions), in folders
// others may write as well: the folder is opened once, every entry judged with fstatat
// without following a link and removed through the descriptor of its folder, never by a
// path built again. Only this user's own folders are removed (root's: root's); a link, a
// folder of another user or of another file system stays as it is.

#include <QString>
#include <QStringList>

#include <functional>

namespace zeter {

// The folder at path opened (O_RDONLY | O_DIRECTORY | O_CLOEXEC) from its parent's
// descriptor. A link as its last part is followed only when the parent may be written by
// this user alone (folder_private); in a folder others may write it is refused (ELOOP),
// also when path ends in a slash. -1 with errno set when it is no such folder.
int open_folder_from_parent(const QString& path);

// Removes the file or link name of the folder open as folder, judged with fstatat without
// following a link: a folder stays. True when the name is gone (also when there was none).
bool remove_file_at(int folder, const QString& name);

// remove_file_at in the folder at path, opened as open_folder_from_parent opens it; false
// when the folder cannot be opened so or the name stays.
bool remove_file_in(const QString& folder, const QString& name);

// Removes the folder name of the folder open as parent with everything in it, when it is a
// folder of this user's. False when anything of it stays.
bool remove_own_tree_at(int parent, const QString& name);

// Removes every such folder of folder whose name starts with prefix; the names removed.
QStringList remove_own_leftover_folders(const QString& folder, const QString& prefix);

// Removes the regular files of this user's (with any_owner: of anyone, as the files a
// server made) in folder whose names wanted accepts (given the name and the file's path, as
// it stood when judged), through the folder's descriptor; the names removed.
QStringList remove_own_leftover_files(const QString& folder,
                                      const std::function<bool(const QString& name, const QString& path)>& wanted,
                                      bool any_owner = false);
// The same in the folder open as folder, whose path is shown_folder.
QStringList remove_own_leftover_files_at(int folder, const QString& shown_folder,
                                         const std::function<bool(const QString& name, const QString& path)>& wanted,
                                         bool any_owner = false);

}  // namespace zeter
