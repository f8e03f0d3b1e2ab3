#pragma once
// Private to the ZIP helpers: libzip handles and messages.

#include <QByteArray>
#include <QString>

#include <zip.h>

#include <memory>

namespace zeter::zipdetail {

struct ArchiveClose {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveClose>;

struct EntryClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Entry = std::unique_ptr<zip_file_t, EntryClose>;

// Opens an archive; on failure returns none and sets the libzip error code.
Archive open_archive(const QString& path, int flags, int* error_code);

// The user's text for a libzip error code.
QString zip_error_text(int code);
QString zip_error_text(zip_error_t* error);

// Passwords are written in the suite's code page.
QByteArray password_bytes(const QString& password);

// Reads every entry to its end (libzip checks each CRC) and compares the count.
bool read_back(const QString& path, zip_int64_t expected_entries, const QString& password, QString* error);

}  // namespace zeter::zipdetail
