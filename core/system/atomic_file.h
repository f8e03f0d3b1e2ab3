#pragma once
// Atomic publication of a file: the content goes to a temporary file beside the target,
// which is flushed to disk and renamed onto the target, and the folder is synced. Readers
// see the old file or the new one, never a part; a failure leaves the old file as it was
// and no temporary behind.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace zeter {

// The mode a new file gets by default: 0666 less the process's umask.
mode_t default_new_file_mode();

class AtomicFile {
public:
    // Creates the temporary file (".<name>.XXXXXX" beside the target). The published file
    // keeps the mode and group of the file it replaces; a new one gets new_mode.
    explicit AtomicFile(const QString& target, mode_t new_mode = default_new_file_mode());
    // The published file gets exactly this mode (and group, unless -1), even when it replaces
    // a file with another mode: for files no wider than the data they hold.
    void force_mode(mode_t mode, gid_t group = static_cast<gid_t>(-1));
    ~AtomicFile();  // removes the temporary unless it was published
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool is_open() const { return !temp_.isEmpty(); }
    QString target() const { return target_; }
    // The temporary file; a caller may also have a library write it (or rename onto it)
    // by name after close_temp().
    QString temp_path() const { return temp_; }
    void close_temp();

    bool write(const QByteArray& data);
    bool write(const char* data, qint64 size);

    // Publishes the temporary file as the target. False (the temporary removed, the target
    // untouched) when anything fails; error_code() then holds the errno. A temporary that
    // another user (a database server) wrote is published without owning it: it only has
    // to be readable; its mode is set where the owner may.
    bool commit();
    int error_code() const { return error_; }

private:
    bool failed(int error);

    QString target_;
    QString temp_;
    mode_t new_mode_;
    bool forced_ = false;
    gid_t group_ = static_cast<gid_t>(-1);
    int fd_ = -1;
    int error_ = 0;
};

// Flushes a file that another writer made by name (a library) to disk, then its folder, so
// that it survives a crash before anything older is let go. False with errno set.
bool sync_file_and_folder(const QString& path);
// Flushes a folder's entries (renames into it) to disk. False with errno set.
bool sync_folder(const QString& folder);
// Starts writing a file out to disk without waiting, so that a later sync has less left.
void start_writing_out(const QString& path);

// Removes what this user's killed writers left in folder: the temporaries ".<name>.XXXXXX"
// of the given target names (regular files of this user's only, through the folder's
// descriptor; nothing else of the folder). The number removed.
int remove_atomic_leftovers(const QString& folder, const QStringList& target_names);
// The same in the folder open as folder.
int remove_atomic_leftovers_at(int folder, const QStringList& target_names);

// Writes content as the target atomically (see AtomicFile). False with the errno in
// *error_code when it fails.
bool write_file_atomically(const QString& target, const QByteArray& content,
                           mode_t new_mode = default_new_file_mode(), int* error_code = nullptr);

}  // namespace zeter
