#pragma once
// Private to the ZIP helpers: libzip handles and messages.

#include <QByteArray>
#include <QString>

#include <zip.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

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

// 0 when libzip can read the member's compression and encryption, else the error code
// (ZIP_ER_COMPNOTSUPP, ZIP_ER_ENCRNOTSUPP, or the stat's own). Opening such a member would
// fail anyway; libzip 1.7 leaks the member's sources when it does.
int member_unreadable(zip_t* archive, zip_uint64_t index);

// Passwords are written in the suite's code page.
QByteArray password_bytes(const QString& password);

// Reads every entry to its end (libzip checks each CRC) and compares the count.
bool read_back(const QString& path, zip_int64_t expected_entries, const QString& password, QString* error);

// One file as libzip reads it into a new archive: the length and CRC-32 of the bytes it
// was given, to check the written archive against.
struct FedFile {
    QByteArray path;  // on disk
    QString name;     // in the archive
    zip_uint64_t length = 0;
    unsigned long crc = 0;
    // Deflated data that was inflated and checked as it was made: the archive must hold
    // exactly these bytes (length and CRC-32 of the compressed data).
    bool deflated_checked = false;
    zip_uint64_t compressed_length = 0;
    unsigned long compressed_crc = 0;
    int fd = -1;
    zip_error_t error;
    FedFile();
    ~FedFile();
    FedFile(const FedFile&) = delete;
    FedFile& operator=(const FedFile&) = delete;
};

// A source that reads the file into the archive and counts it into fed, which must
// outlive the archive's close.
zip_source_t* fed_file_source(zip_t* archive, FedFile& fed);

// A file's data deflated ahead of time (raw deflate, no header) into its own file, as
// libzip takes it into an archive unchanged: the length and CRC-32 of the original bytes,
// the compressed length and CRC-32 of the compressed bytes (which were inflated again and
// checked against the original's as they were made), and the original's modification time.
struct DeflatedPart {
    QByteArray path;  // the compressed data on disk
    zip_uint64_t length = 0;
    zip_uint64_t compressed_length = 0;
    unsigned long crc = 0;
    unsigned long compressed_crc = 0;
    time_t mtime = 0;
    int fd = -1;
    zip_error_t error;
    DeflatedPart();
    ~DeflatedPart();
    DeflatedPart(const DeflatedPart&) = delete;
    DeflatedPart& operator=(const DeflatedPart&) = delete;
};

class DeflatePool;

// Deflates the file at source into a new private temporary "<temp_base>.XXXXXX" on the
// pool's threads and fills part (path included); empty when it worked, else why not (no
// temporary is left).
QString deflate_to_part(const QByteArray& source, const QByteArray& temp_base, DeflatePool& pool, DeflatedPart& part);

// A file that its writer is still writing, as a part deflating it learns of it.
struct FollowedFile {
    QByteArray growing;     // the name it is written under
    QByteArray final_path;  // its name once complete
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;    // the writer has ended
    bool written = false;  // with ended: the file is complete under final_path
};

// Deflates a file as its writer writes it under file.growing (which may not exist yet), into
// a new private temporary "<temp_base>.XXXXXX". Once the writer has ended with the file
// complete, keeps what was read only when the file at file.final_path is the file read,
// as long and with the same CRC; else deflates that complete file afresh. Empty when it
// worked. A writer that ends without the file drops the part: dropped, no temporary left,
// no error.
QString deflate_followed(FollowedFile& file, const QByteArray& temp_base, DeflatePool& pool, DeflatedPart& part,
                         bool& dropped);

// A source that hands the part's compressed data to libzip, which stores it as it is;
// part must outlive the archive's close.
zip_source_t* deflated_part_source(zip_t* archive, DeflatedPart& part);

// Reopens a written archive and checks it against what was fed into it: the same names
// in the same order, each entry as long as the bytes read and (unencrypted) with their
// CRC, and every entry's data read to its end, which libzip checks against the CRC or,
// encrypted, the authentication code. An entry whose deflated data was checked as it was
// made is read as it is stored instead: the same compressed bytes, by length and CRC-32.
// The entries are read side by side.
bool check_written(const QString& path, const std::vector<FedFile>& fed, const QString& password, QString* error);

}  // namespace zeter::zipdetail
