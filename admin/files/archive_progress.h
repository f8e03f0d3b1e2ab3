#pragma once
// What the progress window shows while archives are written and read: the texts of the
// entry being zipped or unzipped with its percentage, and the scrolling window of the
// last four output lines of a backup or restore run.

#include <QString>
#include <QStringList>

#include <array>

namespace zeter {

class TSplash;

// The last four output lines of a backup or restore run.
class ProgressLines {
public:
    // Keeps the line; once four lines are there, returns them joined with CR LF (oldest
    // first), else the line itself. A line with "0000" (the tool's running counter)
    // replaces the last one once four are there.
    QString add(const QString& line);
    int count() const { return count_; }

private:
    std::array<QString, 4> lines_;
    int count_ = 0;
};

// processed × 100 / total, 100 when total is 0.
int archive_percent(qint64 processed, qint64 total);

// The progress window's texts for the ZIP writer and reader of the archive operations.
class ArchiveProgress {
public:
    explicit ArchiveProgress(TSplash& splash) : splash_(splash) {}

    // The ZIP file being written.
    void set_zip_file(const QString& zip_file) { zip_file_ = zip_file; }
    void compress_started(const QString& entry);
    void extract_started(const QString& entry);
    void progress(qint64 processed, qint64 total);
    // A ZIP writer's share written (0 to 1) of these entries, each an equal part of it as
    // libzip counts: the entry it has reached (its compression start once) and the
    // percentage, the window's events run.
    void zip_written(double share, const QStringList& names);

private:
    TSplash& splash_;
    QString zip_file_;
    qsizetype entry_ = -1;
};

}  // namespace zeter
