#pragma once
// QSaveFile::commit() puts the file in place even when the disk refused its sync or took
// only part of a large write (a short count with no error); this commit does not: the old
// file stays under its name unless the whole new one is on disk.

#include <QSaveFile>
#include <QString>

namespace zeter {

// A QSaveFile that keeps how far the bytes handed to write reach, so that its commit can
// tell a file the disk cut short.
class SyncedSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;
    // The end of the furthest byte handed to write.
    qint64 handed_end() const { return handed_end_; }
    // Whether a write took fewer bytes than it was handed.
    bool write_cut() const { return write_cut_; }

protected:
    qint64 writeData(const char* data, qint64 len) override;

private:
    qint64 handed_end_ = 0;
    bool write_cut_ = false;
};

// Flushes and syncs file, checks that it holds every byte handed to it, then commits it.
// On any failure the writing is cancelled (the temporary removed, the target untouched),
// false is returned and *reason (when given) says why in the program's words.
bool commit_synced(SyncedSaveFile& file, QString* reason = nullptr);

}  // namespace zeter
