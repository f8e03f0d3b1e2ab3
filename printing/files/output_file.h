#pragma once
// The one way a file output (PDF, HTML, CSV, XLS, XLSX, a dataset export) reaches its
// target: the writer fills a work file beside the target, and the work file replaces the
// target only when it is complete. A failed export leaves the old file byte for byte; a
// new file gets the mode an ordinary new file gets (the user's umask), a replaced one
// keeps its own mode.

#include <QByteArray>
#include <QString>

#include <memory>

namespace zeter {

class AtomicFile;

class OutputFile {
public:
    // Makes the work file. An existing target this user may not write (read-only) is
    // refused: the old file stays and error() says so.
    explicit OutputFile(const QString& target);
    ~OutputFile();  // the work file goes unless it was published
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool ok() const { return error_.isEmpty(); }
    // Why the file cannot be written, naming the target.
    QString error() const { return error_; }
    QString target() const { return target_; }
    // The work file, for writers that open a file by name (it exists, empty).
    QString work_path() const;
    // Puts the work file in the target's place. False (the target untouched, the work
    // file removed) with error() set.
    bool publish();
    // Gives up: the work file goes, the target stays.
    void discard();

private:
    QString target_;
    QString error_;
    std::unique_ptr<AtomicFile> work_;
};

// Writes bytes as the target through an OutputFile; false with *error set.
bool write_output_file(const QString& target, const QByteArray& bytes, QString* error);

}  // namespace zeter
