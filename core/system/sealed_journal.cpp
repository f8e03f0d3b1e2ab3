#include "core/system/sealed_journal.h"

#include "core/system/atomic_file.h"
#include "core/system/journal_owner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

namespace {

// The end line: this mark, the body's length in decimal, a blank, its SHA-256 in hex, "\n".
constexpr char kEndMark[] = "\n#zeter-dnevnik-konec ";

QByteArray digest(const QByteArray& body) { return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex(); }

// The bytes of a regular file of at most limit bytes, from a descriptor opened without
// following a link; false when it is anything else.
bool read_plain_file(int fd, qint64 limit, QByteArray* bytes) {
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
    return ok;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

QByteArray sealed_journal(const QByteArray& body) {
    return body + kEndMark + QByteArray::number(body.size()) + ' ' + digest(body) + '\n';
}

JournalRead read_sealed_journal(const QString& path, qint64 limit) {
    JournalRead r;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QByteArray name = QFile::encodeName(info.fileName());
    // The file is judged under a descriptor of its folder: the name is not looked up again.
    const Descriptor dir(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (dir.get() < 0 || ::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return r;
    r.state = JournalRead::State::Unproven;
    const Descriptor fd(::openat(dir.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    // Judged by what was opened; one that cannot be opened (another user's) by its name's.
    if (fd.get() >= 0 && ::fstat(fd.get(), &st) != 0) return r;
    r.refused = journal_owner_problem(path, st);
    if (!r.refused.isEmpty()) {
        r.state = JournalRead::State::Refused;
        return r;
    }
    QByteArray bytes;
    if (fd.get() < 0 || !read_plain_file(fd.get(), limit, &bytes)) return r;
    const qsizetype mark = bytes.lastIndexOf(kEndMark);
    if (mark < 0) {
        // No end line: an older form, whole only by its own structure, and only where
        // nobody else could have written it.
        struct stat folder_st {};
        if (::fstat(dir.get(), &folder_st) == 0 && folder_private(folder_st)) {
            r.body = bytes;
        } else {
            r.state = JournalRead::State::Refused;
            r.refused = unsealed_journal_problem(path, folder);
        }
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
