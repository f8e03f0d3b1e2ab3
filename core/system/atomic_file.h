#pragma once
// Atomic publication of a file: the content goes to a temporary file beside the target,
// which is flushed to disk and renamed onto the target, and the folder is synced. Readers
// see the old file or the new one, never a part; a failure leaves the old file as it was
// and no temporary behind.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace zeter {

// The mode a new file gets by default: 0666 less the process's umask.
mode_t default_new_file_mode();

class AtomicFile {
public:
    // Creates the temporary file (".<name>.XXXXXX" beside the target). The published file
    // keeps the mode of the file it replaces; a new one gets new_mode.
    explicit AtomicFile(const QString& target, mode_t new_mode = default_new_file_mode());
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
    // untouched) when anything fails; error_code() then holds the errno.
    bool commit();
    int error_code() const { return error_; }

private:
    bool failed(int error);

    QString target_;
    QString temp_;
    mode_t new_mode_;
    int fd_ = -1;
    int error_ = 0;
};

// Writes content as the target atomically (see AtomicFile). False with the errno in
// *error_code when it fails.
bool write_file_atomically(const QString& target, const QByteArray& content,
                           mode_t new_mode = default_new_file_mode(), int* error_code = nullptr);

}  // namespace zeter
