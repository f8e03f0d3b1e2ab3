#pragma once
// ZIP archives of files (deflate; AES-256 when a password is given).

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace zeter {

struct ZipEntry {
    QString file;  // the file on disk
    QString name;  // its name in the archive, "/" between folders
    // The permission bits the entry is stored with (what unzip gives the file back with);
    // 0: the file's own.
    unsigned mode = 0;
};

// Writes the entries into a new archive at archive_path (a file there is replaced),
// deflated, and checks it before it answers: reopened, it holds the entries in their
// order, each as long as what was read of its file and with that data's CRC, and every
// entry reads back to its end. A failed check removes the archive. progress gets the share
// written (0 to 1) while libzip writes the archive. compression_level 1 (fastest) to 9;
// 0 is libzip's default. False, with the reason in error_text, when there is no entry
// or anything fails.
bool write_zip_archive(const std::vector<ZipEntry>& entries, const QString& archive_path, const QString& password = {},
                       QString* error_text = nullptr, const std::function<void(double)>& progress = {},
                       int compression_level = 0);

// Reopens a written archive and checks it against the entries it was made of: the same
// names in the same order, each entry as long as its file is now, and every entry read
// to its end (CRC). False, with the reason in error_text, on any difference.
bool verify_zip_archive(const std::vector<ZipEntry>& entries, const QString& archive_path, const QString& password = {},
                        QString* error_text = nullptr);

// An archive whose entries are compressed while the caller goes on making its next file:
// add() deflates the file on a thread of its own, in pieces that a few threads compress
// side by side, each piece inflated again and compared byte for byte with its data as soon
// as it is made. The parts go straight into the archive file, one after the other in their
// order (a part waits, holding only a few pieces in memory, until the one before it is
// written), so the archive needs no room on its disk beyond its own size. finish() adds
// the directory and checks the archive: the entries in their order, each as long as what
// was read of its file and with that data's CRC, and every entry's stored data read back
// to its end, the very bytes that were checked (their length and CRC). No password. The
// archive file is made (private, 0600) when the writer is, and removed unless finish
// succeeded; the destructor waits for the threads.
class ParallelZipWriter {
public:
    // The pieces are deflated by igzip at its level 1, and a piece that it leaves more than
    // four fifths as long once more at its level 3: levels 1 and 2 miss repeats that lie
    // more than a few KiB back in data that does not compress otherwise, which level 3
    // finds; on data that level 1 shrinks, level 3 gains little and takes several times as long.
    explicit ParallelZipWriter(QString archive_path);
    ~ParallelZipWriter();
    ParallelZipWriter(const ParallelZipWriter&) = delete;
    ParallelZipWriter& operator=(const ParallelZipWriter&) = delete;

    // Starts compressing the file, which must be complete and stay unchanged until finish.
    void add(const ZipEntry& entry);
    // Starts compressing entry.file while its writer still writes it under the name growing
    // (which the writer may not have made yet); end_following tells the part how the
    // writer ended. Returns the part's number for end_following.
    std::size_t follow(const ZipEntry& entry, const QString& growing);
    // written: the writer has ended and entry.file is complete (it took growing's place, or
    // was written there directly); the part keeps what it read only when that file is the
    // one it read, as long and with the same CRC, and else compresses the file afresh.
    // Not written: the part is dropped, without an entry or an error. The file read to its
    // end leaves the page cache (it is read no more), so that removing it later is quick.
    void end_following(std::size_t part, bool written);
    // The names of the entries added (and not dropped) so far, in their order.
    QStringList entry_names() const;
    // Waits for every part, then writes and checks the archive (a file there is replaced).
    // A part whose writer was not ended fails the archive.
    // False, with the reasons of every part that failed (or of the archive) in error_text,
    // when there is no entry or anything fails; then there is no archive.
    // progress, when given, is called on this thread with the share done (0 to 1) while
    // the parts finish and the archive is joined.
    bool finish(QString* error_text = nullptr, const std::function<void(double)>& progress = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Stores every file that matches the mask (a path whose name part may hold "*" and "?")
// under its bare name. The archive is built under a temporary name beside the final one,
// read back, and only then put in place; an archive name whose extension is not ".zip"
// gets the archive all the same. With no matching file no archive is written and an
// existing file of the archive name is deleted. With delete_source a mask that names one
// file (no wildcards) deletes that file after the archive was read back. upper_case_name
// upper-cases the archive's file name (not its folder). True when at least one file was
// stored; error_text says why not.
bool zip_files(const QString& file_mask, const QString& archive_name, bool delete_source = false,
               const QString& password = {}, bool upper_case_name = false, QString* error_text = nullptr);

}  // namespace zeter
