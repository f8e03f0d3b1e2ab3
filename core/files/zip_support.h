#pragma once
// Private to the ZIP helpers: libzip handles and messages.

#include <QByteArray>
#include <QString>

#include <zip.h>

#include <condition_variable>
#include <cstddef>
#include <ctime>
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

// The one archive file that the parts of a parallel writer write into, each part's local
// header and data after the one before it: a part waits for its turn before it writes and
// hands the turn on when it has ended, whatever its outcome. So nothing is held on disk
// besides the archive, and in memory only the few pieces a waiting part has made.
struct ArchiveSink {
    int fd = -1;
    QByteArray path;  // names fd in the messages
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t turn = 0;
    // Waits until the part of that number may write.
    void wait_turn(std::size_t index);
    // The part has ended: the next may write (waits for this part's turn first).
    void pass_turn(std::size_t index);
};

// A file's data deflated into the archive (raw deflate, after its local header): the
// length and CRC-32 of the original bytes, the compressed length and CRC-32 of the
// compressed bytes (which were inflated again and checked against the original's as they
// were made), the original's modification time and permission bits, and where its local
// header starts.
struct DeflatedPart {
    std::size_t index = 0;  // its place among the parts
    QByteArray name;        // in the archive, UTF-8
    bool written = false;   // header and data are in the archive
    zip_uint64_t offset = 0;
    zip_uint64_t length = 0;
    zip_uint64_t compressed_length = 0;
    unsigned long crc = 0;
    unsigned long compressed_crc = 0;
    time_t mtime = 0;
    unsigned mode = 0;
};

// The local header of a part as it stands once its data is written; the length of what
// the header takes before the data is local_header_size(name).
QByteArray local_header(const DeflatedPart& part);
zip_uint64_t local_header_size(const QByteArray& name);
// The DOS time and date of a time stamp, as ZIP headers hold them.
void dos_time(time_t t, quint16& time, quint16& date);

class DeflatePool;

// Deflates the file at source on the pool's threads into the archive, in the part's turn;
// empty when it worked, else why not (then nothing of it stays in the archive).
QString deflate_to_part(const QByteArray& source, ArchiveSink& sink, DeflatePool& pool, DeflatedPart& part);

// A file that its writer is still writing, as a part deflating it learns of it.
struct FollowedFile {
    QByteArray growing;     // the name it is written under
    QByteArray final_path;  // its name once complete
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;    // the writer has ended
    bool written = false;  // with ended: the file is complete under final_path
};

// Deflates a file as its writer writes it under file.growing (which may not exist yet),
// into the archive in the part's turn. Once the writer has ended with the file complete,
// keeps what was read only when the file at file.final_path is the file read, as long and
// with the same CRC; else deflates that complete file afresh in its place. Empty when it
// worked. A writer that ends without the file drops the part: dropped, nothing of it in
// the archive, no error.
QString deflate_followed(FollowedFile& file, ArchiveSink& sink, DeflatePool& pool, DeflatedPart& part, bool& dropped);

// Reopens a written archive and checks it against what was fed into it: the same names
// in the same order, each entry as long as the bytes read and (unencrypted) with their
// CRC, and every entry's data read to its end, which libzip checks against the CRC or,
// encrypted, the authentication code. An entry whose deflated data was checked as it was
// made is read as it is stored instead: the same compressed bytes, by length and CRC-32.
// The entries are read side by side.
bool check_written(const QString& path, const std::vector<FedFile>& fed, const QString& password, QString* error);

}  // namespace zeter::zipdetail
