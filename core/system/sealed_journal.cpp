#include "core/system/sealed_journal.h"

#include "core/system/atomic_file.h"

#include <QCryptographicHash>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

namespace {

// The end line: this mark, the body's length in decimal, a blank, its SHA-256 in hex, "\n".
constexpr char kEndMark[] = "\n#zeter-dnevnik-konec ";

QByteArray digest(const QByteArray& body) { return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex(); }

// The bytes of a regular file of at most limit bytes, opened without following a link;
// false when it is anything else.
bool read_plain_file(const QString& path, qint64 limit, QByteArray* bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit;
    if (ok) {
        bytes->resize(static_cast<qsizetype>(st.st_size) + 1);
        qsizetype got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, bytes->data() + got, static_cast<size_t>(bytes->size() - got));
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;
            got += n;
            if (got > limit || got == bytes->size()) {
                ok = false;  // grew while read
                break;
            }
        }
        bytes->resize(got);
    }
    ::close(fd);
    return ok;
}

}  // namespace

QByteArray sealed_journal(const QByteArray& body) {
    return body + kEndMark + QByteArray::number(body.size()) + ' ' + digest(body) + '\n';
}

JournalRead read_sealed_journal(const QString& path, qint64 limit) {
    JournalRead r;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return r;
    r.state = JournalRead::State::Unproven;
    QByteArray bytes;
    if (!read_plain_file(path, limit, &bytes)) return r;
    const qsizetype mark = bytes.lastIndexOf(kEndMark);
    if (mark < 0) {
        r.body = bytes;  // no end line: an older form, whole only by its own structure
        return r;
    }
    const QByteArray tail = bytes.mid(mark + qsizetype(sizeof(kEndMark) - 1));
    if (!tail.endsWith('\n')) return r;
    const QList<QByteArray> parts = tail.chopped(1).split(' ');
    if (parts.size() != 2) return r;
    bool number = false;
    const qlonglong length = parts[0].toLongLong(&number);
    if (!number || length != mark || parts[0] != QByteArray::number(length)) return r;
    const QByteArray body = bytes.left(mark);
    if (parts[1] != digest(body)) return r;
    r.state = JournalRead::State::Whole;
    r.sealed = true;
    r.body = body;
    return r;
}

bool write_sealed_journal(const QString& path, const QByteArray& body, mode_t mode, int* error_code) {
    return write_file_atomically(path, sealed_journal(body), mode, error_code);
}

}  // namespace zeter
