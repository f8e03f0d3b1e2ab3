#include "core/system/sealed_journal.h"

#include "core/system/journal_owner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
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

// The folder of path, opened as it stands (a link in it followed), with access.
int open_folder_of(const QString& path, int access) {
    return ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), access | O_DIRECTORY | O_CLOEXEC);
}

// A new file ".<name>.XXXXXX" in folder, never a link or one there before; its name in *temp.
int create_temporary_at(int folder, const QByteArray& name, mode_t mode, QByteArray* temp) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = '.' + name + '.';
        for (int i = 0; i < 6; ++i) *temp += kLetters[QRandomGenerator::system()->bounded(int(sizeof(kLetters) - 1))];
        const int fd = ::openat(folder, temp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// All of bytes to fd; a write that takes nothing is a failure. 0, or the errno.
int write_all(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        data += n;
        left -= n;
    }
    return 0;
}

// bytes published as name in folder through its descriptor: a temporary of exactly mode,
// written whole and synced, renamed onto name, the folder synced. 0, or the errno of the
// step that failed (the temporary then gone).
int write_whole_at(int folder, const QByteArray& name, const QByteArray& bytes, mode_t mode) {
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..") return EINVAL;
    QByteArray temp;
    const int fd = create_temporary_at(folder, name, mode & 07777, &temp);
    if (fd < 0) return errno;
    int error = ::fchmod(fd, mode & 07777) != 0 ? errno : write_all(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::renameat(folder, temp.constData(), folder, name.constData()) != 0) error = errno;
    if (error != 0) {
        ::unlinkat(folder, temp.constData(), 0);
        return error;
    }
    return ::fsync(folder) == 0 ? 0 : errno;
}

}  // namespace

QByteArray sealed_journal(const QByteArray& body) {
    return body + kEndMark + QByteArray::number(body.size()) + ' ' + digest(body) + '\n';
}

JournalRead read_sealed_journal_at(int folder, const QString& path, qint64 limit) {
    JournalRead r;
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    struct stat st {};
    if (folder < 0 || name.isEmpty() || ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return r;
    r.state = JournalRead::State::Unproven;
    const Descriptor fd(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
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
        if (::fstat(folder, &folder_st) == 0 && folder_private(folder_st)) {
            r.body = bytes;
        } else {
            r.state = JournalRead::State::Refused;
            r.refused = unsealed_journal_problem(path, QFileInfo(path).absolutePath());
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

JournalRead read_sealed_journal(const QString& path, qint64 limit) {
    const Descriptor dir(open_folder_of(path, O_PATH));
    return read_sealed_journal_at(dir.get(), path, limit);
}

bool write_sealed_journal_at(int folder, const QString& name, const QByteArray& body, mode_t mode, int* error_code) {
    const int error = write_whole_at(folder, QFile::encodeName(name), sealed_journal(body), mode);
    if (error_code) *error_code = error;
    return error == 0;
}

bool write_sealed_journal(const QString& path, const QByteArray& body, mode_t mode, int* error_code) {
    const Descriptor dir(open_folder_of(path, O_RDONLY));
    if (dir.get() < 0) {
        if (error_code) *error_code = errno;
        return false;
    }
    return write_sealed_journal_at(dir.get(), QFileInfo(path).fileName(), body, mode, error_code);
}

}  // namespace zeter
