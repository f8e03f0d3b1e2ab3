#pragma once
// The report text file: UTF-8 text written through a buffer into a new "MQ_" file of
// the private temporary folder. Shared by the report, its output part and whoever keeps
// the output (a preview); the file goes with its last holder.

#include <QFile>
#include <QString>

#include <memory>

namespace zeter {

class ReportStream {
public:
    // A new empty file; nullptr (with the error text) when it cannot be created.
    static std::shared_ptr<ReportStream> create(QString* error);
    ~ReportStream();
    ReportStream(const ReportStream&) = delete;
    ReportStream& operator=(const ReportStream&) = delete;

    const QString& file_name() const { return path_; }
    bool is_open() const { return open_; }
    void write(const QString& text);
    void write_line(const QString& text = {});  // text and CR LF
    // Flushes and closes; false when a write failed on the way.
    bool close();
    bool failed() const { return failed_; }
    // Everything written so far (flushes first).
    QString text();

private:
    explicit ReportStream(QString path);
    void flush();
    void append(QStringView text);

    QString path_;
    QFile file_;
    QByteArray buffer_;
    bool open_ = false;
    bool failed_ = false;
};

// A temporary file of the report (an RTF memo, a picture) removed with its last holder.
class OwnedTempFile {
public:
    // A new "MQ_" file holding the bytes; nullptr when it cannot be written.
    static std::shared_ptr<OwnedTempFile> create(const QByteArray& content);
    ~OwnedTempFile();
    OwnedTempFile(const OwnedTempFile&) = delete;
    OwnedTempFile& operator=(const OwnedTempFile&) = delete;
    const QString& path() const { return path_; }

private:
    explicit OwnedTempFile(QString path) : path_(std::move(path)) {}
    QString path_;
};

}  // namespace zeter
