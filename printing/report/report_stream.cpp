/*
 * Collects report text as UTF-8 bytes in memory and passes them to a temporary file in blocks; the
 * file is deleted when the object that owns its path is destroyed. Creation hands out a shared
 * pointer, so the path stays valid while a holder remains. A failed write does not stop the caller
 * but sets a flag that close() returns. A second, smaller type keeps bytes that are already
 * complete in the same kind of self-deleting file.
 */
#include "printing/report/report_stream.h"

#include "core/files/private_temp.h"
#include "core/files/temp_files.h"

#include <QDir>

namespace zeter {

namespace {
constexpr int kBufferSize = 32768;
}

std::shared_ptr<ReportStream> ReportStream::create(QString* error) {
    const QString path = temp_file_name();
    std::shared_ptr<ReportStream> s;
    if (!path.isEmpty()) {
        s.reset(new ReportStream(path));
        s->file_.setFileName(path);
        s->open_ = s->file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (!s->open_) s.reset();  // removes the file
    }
    if (!s && error) {
        // Without the private folder its own reason is the cause, not the folder it was tried in.
        const QString folder = private_temp_folder();
        *error = folder.isEmpty() ? private_temp_error()
                                  : QString::fromUtf8("Začasne datoteke izpisa ni mogoče narediti v mapi %1.")
                                        .arg(QDir::toNativeSeparators(folder));
    }
    return s;
}

ReportStream::ReportStream(QString path) : path_(std::move(path)) {}

ReportStream::~ReportStream() {
    // Closed first, because Windows refuses to remove a file that is still open.
    if (file_.isOpen()) file_.close();
    QFile::remove(path_);
}

void ReportStream::flush() {
    if (buffer_.isEmpty()) return;
    // A short write counts as a failure too. The buffer is emptied either way, so lost bytes are
    // not retried and the flag stays set.
    if (open_ && file_.write(buffer_) != buffer_.size()) failed_ = true;
    buffer_.resize(0);
}

void ReportStream::append(QStringView text) {
    const char16_t* in = text.utf16();
    const qsizetype n = text.size();
    char16_t any = 0;
    for (qsizetype i = 0; i < n; ++i) any |= in[i];
    if (any >= 0x80) {
        buffer_ += text.toUtf8();
        return;
    }
    // ASCII text is its own UTF-8.
    const qsizetype from = buffer_.size();
    buffer_.resize(from + n);
    char* out = buffer_.data() + from;
    for (qsizetype i = 0; i < n; ++i) out[i] = static_cast<char>(in[i]);
}

void ReportStream::write(const QString& text) {
    if (!open_) return;
    append(text);
    if (buffer_.size() >= kBufferSize) flush();
}

void ReportStream::write_line(const QString& text) {
    if (!open_) return;
    append(text);
    buffer_ += "\r\n";
    if (buffer_.size() >= kBufferSize) flush();
}

bool ReportStream::close() {
    // A repeated call gives the same result again without touching the file.
    if (!open_) return !failed_;
    flush();
    if (!file_.flush()) failed_ = true;
    file_.close();
    open_ = false;
    return !failed_;
}

QString ReportStream::text() {
    flush();
    if (open_) file_.flush();
    // Reads through a second handle, so the write position does not move and the text can still be
    // read after close().
    QFile in(path_);
    if (!in.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(in.readAll());
}

std::shared_ptr<OwnedTempFile> OwnedTempFile::create(const QByteArray& content) {
    const QString path = temp_file_name();
    if (path.isEmpty()) return nullptr;
    // The owner exists before the file is written, so a failed open or write removes the partial
    // file on return. The handle is declared later and therefore closes first.
    std::shared_ptr<OwnedTempFile> f(new OwnedTempFile(path));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size() || !out.flush())
        return nullptr;
    return f;
}

OwnedTempFile::~OwnedTempFile() { QFile::remove(path_); }

}  // namespace zeter
