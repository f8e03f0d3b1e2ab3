#pragma once
// The access of the files made from a database (backups, archives, reports, copies): no
// wider than the database itself, whatever the umask. The owner reads and writes; the
// database's group reads when it may read the database; others never.

#include <QString>

#include <sys/types.h>

namespace zeter {

struct FileAccess {
    mode_t file_mode = 0600;
    mode_t folder_mode = 0700;
    gid_t group = static_cast<gid_t>(-1);  // -1: the group the system gives
};

// The access for files of the database at database_path; private to the owner when the
// file cannot be seen (a server's own folder).
FileAccess access_like(const QString& database_path);

// The access of a database the program makes: what the engine gives a new file, without
// any access for others (a server of this machine reaches it through the group).
FileAccess new_database_access();
// The access of a database that takes the place of the one at replaced_path (a restore):
// no wider than that one and never open to others; a new database's when there is none.
// Both are given with restrict_file.
FileAccess replacing_database_access(const QString& replaced_path);

// Sets a written file's mode and group to access; a file of another owner is left as it
// is (true). False with the errno in *error_code when a change that was ours fails.
bool restrict_file(const QString& path, const FileAccess& access, int* error_code = nullptr);

// Makes the folder and any missing parent; each folder made here gets access's folder mode.
bool make_private_folder(const QString& path, const FileAccess& access);
// A folder of this user (not a link) given the mode and, where it can have it, the group
// (else the mode keeps only the owner's part), through the folder opened, never by name.
// False when the folder is another's or no folder.
bool set_own_folder_mode(const QString& path, mode_t mode, gid_t group = static_cast<gid_t>(-1));

}  // namespace zeter
