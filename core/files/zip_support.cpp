#include "core/files/zip_support.h"

#include "core/files/little_endian.h"
#include "core/files/parallel_deflate.h"
#include "core/system/system_error_text.h"
#include "core/text/win1250.h"

#include <QFile>

#include <libdeflate.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

namespace zeter::zipdetail {

Archive open_archive(const QString& path, int flags, int* error_code) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (error_code) *error_code = z ? 0 : code;
    return Archive(z);
}

int member_unreadable(zip_t* archive, zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0) return zip_error_code_zip(zip_get_error(archive));
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
        return ZIP_ER_COMPNOTSUPP;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE &&
        !zip_encryption_method_supported(st.encryption_method, 0))
        return ZIP_ER_ENCRNOTSUPP;
    return 0;
}

QString zip_error_text(int code) {
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("datoteka ni arhiv ZIP");
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF: return QStringLiteral("arhiv je poškodovan ali nepopoln");
    case ZIP_ER_NOENT: return QStringLiteral("arhiv ne obstaja");
    case ZIP_ER_CRC: return QStringLiteral("napaka CRC (poškodovan arhiv ali napačno geslo)");
    // Stored data that cannot be inflated; libzip's own text has an empty reason then.
    case ZIP_ER_ZLIB: return QStringLiteral("arhiv je poškodovan (podatkov ni mogoče razširiti)");
    case ZIP_ER_NOPASSWD: return QStringLiteral("arhiv je zaščiten z geslom");
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("napačno geslo");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("nepodprt način šifriranja");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("nepodprt način stiskanja");
    default: break;
    }
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// What libzip was doing when the system refused it; empty for another error.
QString zip_system_step(int code) {
    switch (code) {
    case ZIP_ER_READ: return QStringLiteral("napaka pri branju");
    case ZIP_ER_WRITE: return QStringLiteral("napaka pri pisanju");
    case ZIP_ER_OPEN: return QStringLiteral("datoteke ni mogoče odpreti");
    case ZIP_ER_RENAME: return QStringLiteral("datoteke ni mogoče preimenovati");
    case ZIP_ER_TMPOPEN: return QStringLiteral("začasne datoteke ni mogoče narediti");
    case ZIP_ER_CLOSE: return QStringLiteral("napaka pri zapiranju");
    case ZIP_ER_REMOVE: return QStringLiteral("datoteke ni mogoče odstraniti");
    default: return {};
    }
}

QString zip_error_text(zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    const QString step = zip_system_step(code);
    if (step.isEmpty()) return zip_error_text(code);
    if (zip_error_system_type(error) != ZIP_ET_SYS) return QString::fromLocal8Bit(zip_error_strerror(error));
    return step + QStringLiteral(": ") + system_error_text(zip_error_code_system(error));
}

QByteArray password_bytes(const QString& password) { return to_win1250(password); }

bool read_back(const QString& path, zip_int64_t expected_entries, const QString& password, QString* error) {
    int code = 0;
    Archive z = open_archive(path, ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        if (error) *error = zip_error_text(code);
        return false;
    }
    if (zip_get_num_entries(z.get(), 0) != expected_entries) {
        if (error) *error = QStringLiteral("arhiv nima vseh datotek");
        return false;
    }
    const QByteArray pw = password_bytes(password);
    char buf[65536];
    for (zip_int64_t i = 0; i < expected_entries; ++i) {
        Entry f(zip_fopen_index_encrypted(z.get(), static_cast<zip_uint64_t>(i), 0,
                                          password.isEmpty() ? nullptr : pw.constData()));
        if (!f) {
            if (error) *error = zip_error_text(zip_get_error(z.get()));
            return false;
        }
        zip_int64_t n;
        while ((n = zip_fread(f.get(), buf, sizeof buf)) > 0) {
        }
        if (n < 0) {
            if (error) *error = zip_error_text(zip_file_get_error(f.get()));
            return false;
        }
    }
    return true;
}

FedFile::FedFile() { zip_error_init(&error); }

FedFile::~FedFile() {
    if (fd >= 0) ::close(fd);
    zip_error_fini(&error);
}

namespace {

zip_int64_t feed(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    FedFile& f = *static_cast<FedFile*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        f.fd = ::open(f.path.constData(), O_RDONLY | O_CLOEXEC);
        if (f.fd < 0) {
            zip_error_set(&f.error, ZIP_ER_OPEN, errno);
            return -1;
        }
        f.length = 0;
        f.crc = crc32_z(0, nullptr, 0);
        return 0;
    case ZIP_SOURCE_READ: {
        ssize_t n;
        do {
            n = ::read(f.fd, data, len);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            zip_error_set(&f.error, ZIP_ER_READ, errno);
            return -1;
        }
        f.crc = crc32_z(f.crc, static_cast<const Bytef*>(data), static_cast<z_size_t>(n));
        f.length += static_cast<zip_uint64_t>(n);
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (f.fd >= 0) ::close(f.fd);
        f.fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t)) {
            zip_error_set(&f.error, ZIP_ER_INVAL, 0);
            return -1;
        }
        struct stat sb;
        if (::stat(f.path.constData(), &sb) != 0) {
            zip_error_set(&f.error, ZIP_ER_READ, errno);
            return -1;
        }
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(sb.st_size);
        st->mtime = sb.st_mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&f.error, data, len);
    case ZIP_SOURCE_FREE: return 0;  // fed belongs to the writer
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&f.error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// Empty when the entry's data reads to its end; else why not.
QString read_entry(const QString& path, zip_uint64_t index, const QByteArray& password) {
    int code = 0;
    Archive z = open_archive(path, ZIP_RDONLY, &code);
    if (!z) return zip_error_text(code);
    Entry f(zip_fopen_index_encrypted(z.get(), index, 0, password.isEmpty() ? nullptr : password.constData()));
    if (!f) return zip_error_text(zip_get_error(z.get()));
    std::vector<char> buf(1 << 18);
    zip_int64_t n;
    while ((n = zip_fread(f.get(), buf.data(), buf.size())) > 0) {
    }
    if (n < 0) return zip_error_text(zip_file_get_error(f.get()));
    return {};
}

// Empty when the entry's stored (compressed) data is as long as expected and has that
// CRC-32; else why not.
QString read_stored_entry(const QString& path, zip_uint64_t index, zip_uint64_t length, unsigned long crc) {
    int code = 0;
    Archive z = open_archive(path, ZIP_RDONLY, &code);
    if (!z) return zip_error_text(code);
    Entry f(zip_fopen_index(z.get(), index, ZIP_FL_COMPRESSED));
    if (!f) return zip_error_text(zip_get_error(z.get()));
    std::vector<char> buf(1 << 18);
    unsigned long read_crc = 0;
    zip_uint64_t read = 0;
    zip_int64_t n;
    while ((n = zip_fread(f.get(), buf.data(), buf.size())) > 0) {
        read_crc = libdeflate_crc32(std::uint32_t(read_crc), buf.data(), static_cast<std::size_t>(n));
        read += static_cast<zip_uint64_t>(n);
    }
    if (n < 0) return zip_error_text(zip_file_get_error(f.get()));
    if (read != length || read_crc != crc) return zip_error_text(ZIP_ER_CRC);
    return {};
}

QString system_error(const QByteArray& path, int code) {
    return QFile::decodeName(path) + QStringLiteral(": ") + system_error_text(code);
}

}  // namespace

namespace {

constexpr std::size_t kChunk = 1 << 18;


bool write_all_at(int fd, const QByteArray& data, off_t at) {
    const char* p = data.constData();
    std::size_t left = static_cast<std::size_t>(data.size());
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, left, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

// Raw deflate into the archive after the part's local header, fed piece by piece and
// compressed by the pool, in the part's turn; the part's lengths and CRCs count what was
// fed and written. A deflater that is not finished takes its bytes out of the archive.
class PartDeflater {
public:
    explicit PartDeflater(DeflatedPart& part) : part_(part) {}
    ~PartDeflater() {
        if (!done_) abandon();
    }
    PartDeflater(const PartDeflater&) = delete;
    PartDeflater& operator=(const PartDeflater&) = delete;

    QString begin(ArchiveSink& sink, DeflatePool& pool) {
        sink_ = &sink;
        sink.wait_turn(part_.index);
        if (sink.fd < 0) return QFile::decodeName(sink.path) + QStringLiteral(": ") + system_error_text(EBADF);
        const off_t at = ::lseek(sink.fd, 0, SEEK_END);
        if (at < 0) return system_error(sink.path, errno);
        part_.offset = static_cast<zip_uint64_t>(at);
        started_ = true;
        // The header's sizes and CRC are filled in once the data is written.
        if (!write_all_at(sink.fd, local_header(part_), at) ||
            ::lseek(sink.fd, at + off_t(local_header_size(part_.name)), SEEK_SET) < 0)
            return system_error(sink.path, errno ? errno : EIO);
        stream_ = std::make_unique<PieceStream>(pool, sink.fd, sink.path);
        return {};
    }
    // Where the next bytes read go, and how many fit.
    unsigned char* space(std::size_t& room) { return stream_->space(room); }
    QString filled(std::size_t n) {
        fed_length_ += n;
        return stream_->filled(n);
    }
    QString write_finished() { return stream_->write_finished(); }
    // How many bytes were fed so far.
    zip_uint64_t length() const { return fed_length_; }
    // Ends the stream and fills in the header; on failure the part's bytes are taken out.
    QString finish(time_t mtime) {
        QString failure = stream_->finish();
        if (failure.isEmpty()) {
            const DeflateTotals& t = stream_->totals();
            part_.length = t.length;
            part_.crc = t.crc;
            part_.compressed_length = t.compressed_length;
            part_.compressed_crc = t.compressed_crc;
            part_.mtime = mtime;
            if (!write_all_at(sink_->fd, local_header(part_), off_t(part_.offset)))
                failure = system_error(sink_->path, errno ? errno : EIO);
        }
        if (!failure.isEmpty()) {
            abandon();
            return failure;
        }
        stream_.reset();
        part_.written = true;
        done_ = true;
        return {};
    }
    // Takes what this part wrote out of the archive and forgets what was fed; the part is
    // then free for another use.
    void abandon() {
        if (done_) return;
        done_ = true;
        stream_.reset();
        if (started_) {
            if (::ftruncate(sink_->fd, off_t(part_.offset)) != 0) {
                // The archive fails all the same; the writer removes it.
            }
            ::lseek(sink_->fd, off_t(part_.offset), SEEK_SET);
        }
        part_.written = false;
    }

private:
    DeflatedPart& part_;
    ArchiveSink* sink_ = nullptr;
    std::unique_ptr<PieceStream> stream_;
    bool done_ = false;  // finished or abandoned
    bool started_ = false;
    zip_uint64_t fed_length_ = 0;
};

// Reads into the space the deflater gives; false on a read error (errno).
bool read_into(int fd, PartDeflater& deflater, ssize_t& n) {
    std::size_t room = 0;
    unsigned char* space = deflater.space(room);
    do {
        n = ::read(fd, space, room);
    } while (n < 0 && errno == EINTR);
    return n >= 0;
}

// The CRC-32 of the file open as fd when it is the regular file at path and `length`
// bytes long (and its time stamp and permission bits); else none.
std::optional<unsigned long> crc_of_same_file(int fd, const QByteArray& path, zip_uint64_t length, time_t& mtime,
                                             unsigned& mode) {
    struct stat open_file {}, named {};
    if (::fstat(fd, &open_file) != 0 || ::stat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode) ||
        open_file.st_dev != named.st_dev || open_file.st_ino != named.st_ino ||
        static_cast<zip_uint64_t>(named.st_size) != length)
        return std::nullopt;
    std::vector<unsigned char> buffer(kChunk);
    unsigned long crc = 0;  // the CRC-32 of nothing
    zip_uint64_t read = 0;
    for (;;) {
        ssize_t n;
        do {
            n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(read));
        } while (n < 0 && errno == EINTR);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        crc = libdeflate_crc32(std::uint32_t(crc), buffer.data(), static_cast<std::size_t>(n));
        read += static_cast<zip_uint64_t>(n);
    }
    if (read != length) return std::nullopt;
    mtime = named.st_mtime;
    mode = static_cast<unsigned>(named.st_mode & 07777);
    return crc;
}

}  // namespace

void ArchiveSink::wait_turn(std::size_t index) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return turn >= index; });
}

void ArchiveSink::pass_turn(std::size_t index) {
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return turn >= index; });
        if (turn == index) turn = index + 1;
    }
    changed.notify_all();
}

void dos_time(time_t t, quint16& time, quint16& date) {
    struct tm tm {};
    if (!::localtime_r(&t, &tm) || tm.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;  // 1 January 1980
        return;
    }
    time = quint16((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = quint16(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

namespace {

bool ascii_only(const QByteArray& name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

zip_uint64_t local_header_size(const QByteArray& name) { return 30 + zip_uint64_t(name.size()) + 20; }

QByteArray local_header(const DeflatedPart& part) {
    // The sizes are not known when the header is first written: it always carries the
    // ZIP64 field that a part of 4 GiB or more needs.
    const bool zip64 = part.length >= 0xffffffffu || part.compressed_length >= 0xffffffffu;
    quint16 time = 0, date = 0;
    dos_time(part.mtime, time, date);
    QByteArray h;
    put32(h, 0x04034b50);
    put16(h, zip64 ? 45 : 20);
    put16(h, ascii_only(part.name) ? 0 : 0x0800);
    put16(h, 8);  // deflate
    put16(h, time);
    put16(h, date);
    put32(h, part.crc);
    put32(h, zip64 ? 0xffffffffu : static_cast<unsigned long>(part.compressed_length));
    put32(h, zip64 ? 0xffffffffu : static_cast<unsigned long>(part.length));
    put16(h, unsigned(part.name.size()));
    put16(h, 20);
    h += part.name;
    put16(h, 0x0001);
    put16(h, 16);
    put64(h, part.length);
    put64(h, part.compressed_length);
    return h;
}

QString deflate_to_part(const QByteArray& source, ArchiveSink& sink, DeflatePool& pool, DeflatedPart& part) {
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return system_error(source, errno);
    struct stat sb {};
    if (::fstat(in, &sb) != 0) {
        const int code = errno;
        ::close(in);
        return system_error(source, code);
    }
    PartDeflater deflater(part);
    QString failure = deflater.begin(sink, pool);
    while (failure.isEmpty()) {
        ssize_t n;
        if (!read_into(in, deflater, n)) {
            failure = system_error(source, errno);
            break;
        }
        if (n == 0) {
            failure = deflater.finish(sb.st_mtime);
            break;
        }
        failure = deflater.filled(static_cast<std::size_t>(n));
    }
    ::close(in);
    if (!failure.isEmpty()) {
        deflater.abandon();
        return failure;
    }
    part.mode = static_cast<unsigned>(sb.st_mode & 07777);
    return {};
}

QString deflate_followed(FollowedFile& file, ArchiveSink& sink, DeflatePool& pool, DeflatedPart& part, bool& dropped) {
    dropped = false;
    PartDeflater deflater(part);
    QString failure = deflater.begin(sink, pool);
    int in = -1;
    bool written = false;
    WritebackFront writeback;  // what was read is complete: it goes on to the disk
    while (failure.isEmpty()) {
        bool ended;
        {
            std::lock_guard lock(file.mutex);
            ended = file.ended;
            written = file.written;
        }
        if (ended && !written) {
            dropped = true;
            break;
        }
        if (in < 0) {
            in = ::open(file.growing.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (in < 0 && errno != ENOENT) {
                failure = system_error(file.growing, errno);
                break;
            }
            if (in < 0 && ended) break;  // never seen growing: the complete file is read below
        }
        ssize_t n = 0;
        if (in >= 0 && !read_into(in, deflater, n)) {
            failure = system_error(file.growing, errno);
            break;
        }
        if (n > 0) {
            failure = deflater.filled(static_cast<std::size_t>(n));
            writeback.advance(in, deflater.length());
            continue;
        }
        // At the end of what is written so far: once the writer had ended before this read,
        // that is all there is.
        if (ended) break;
        failure = deflater.write_finished();
        std::unique_lock lock(file.mutex);
        file.changed.wait_for(lock, std::chrono::milliseconds(2), [&file] { return file.ended; });
    }
    if (dropped || !failure.isEmpty()) {
        if (in >= 0) ::close(in);
        deflater.abandon();
        return failure;
    }
    // What was read is kept only when the complete file is that very file, as long and
    // with the same CRC; a writer that went back over its file, or a file put in its place,
    // is deflated again from its complete form. The file is read again while the last
    // pieces are still being compressed.
    time_t mtime = 0;
    unsigned mode = 0;
    const std::optional<unsigned long> crc =
        in >= 0 ? crc_of_same_file(in, file.final_path, deflater.length(), mtime, mode) : std::nullopt;
    // The file is read no more: its pages leave the cache here, beside the last pieces'
    // compression, rather than in the unlink of a caller that removes it.
    if (crc) ::posix_fadvise(in, 0, 0, POSIX_FADV_DONTNEED);
    if (in >= 0) ::close(in);
    if (!crc) {
        deflater.abandon();
        return deflate_to_part(file.final_path, sink, pool, part);
    }
    failure = deflater.finish(mtime);
    if (!failure.isEmpty()) return failure;
    if (part.crc == *crc) {
        part.mode = mode;
        return {};
    }
    // Written already: it goes out of the archive again before the fresh one.
    if (::ftruncate(sink.fd, off_t(part.offset)) != 0 || ::lseek(sink.fd, off_t(part.offset), SEEK_SET) < 0)
        return system_error(sink.path, errno);
    part.written = false;
    return deflate_to_part(file.final_path, sink, pool, part);
}

zip_source_t* fed_file_source(zip_t* archive, FedFile& fed) { return zip_source_function(archive, feed, &fed); }

bool check_written(const QString& path, const std::vector<FedFile>& fed, const QString& password, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    // A later entry of the same name took the earlier one's place.
    std::vector<const FedFile*> expected;
    for (const FedFile& f : fed) {
        const auto same = std::find_if(expected.begin(), expected.end(), [&](const FedFile* e) { return e->name == f.name; });
        if (same != expected.end())
            *same = &f;
        else
            expected.push_back(&f);
    }
    {
        int code = 0;
        Archive z = open_archive(path, ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!z) return fail(zip_error_text(code));
        if (zip_get_num_entries(z.get(), 0) != static_cast<zip_int64_t>(expected.size()))
            return fail(QStringLiteral("arhiv nima vseh datotek"));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const FedFile& f = *expected[i];
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(z.get(), i, 0, &st) != 0) return fail(zip_error_text(zip_get_error(z.get())));
            const QString name = QString::fromUtf8(st.name);
            if (name != f.name) return fail(QStringLiteral("v arhivu je %1 namesto %2").arg(name, f.name));
            if (!(st.valid & ZIP_STAT_SIZE) || st.size != f.length)
                return fail(QStringLiteral("%1 v arhivu nima prave dolžine").arg(name));
            // WinZip AES entries may carry no CRC; their authentication code is checked below.
            if (password.isEmpty() && (!(st.valid & ZIP_STAT_CRC) || st.crc != f.crc))
                return fail(QStringLiteral("%1 v arhivu nima pravega CRC").arg(name));
            if (f.deflated_checked && (!(st.valid & ZIP_STAT_COMP_SIZE) || !(st.valid & ZIP_STAT_COMP_METHOD) ||
                                       st.comp_size != f.compressed_length || st.comp_method != ZIP_CM_DEFLATE))
                return fail(QStringLiteral("%1 v arhivu nima prave dolžine").arg(name));
        }
    }
    const QByteArray pw = password_bytes(password);
    std::vector<QString> errors(expected.size());
    std::atomic<std::size_t> next{0};
    auto reader = [&] {
        for (std::size_t i; (i = next++) < expected.size();) {
            const FedFile& f = *expected[i];
            errors[i] = f.deflated_checked ? read_stored_entry(path, i, f.compressed_length, f.compressed_crc)
                                           : read_entry(path, i, pw);
        }
    };
    const std::size_t count =
        std::min<std::size_t>(expected.size(), std::min(4u, available_processors()));
    std::vector<std::thread> readers;
    for (std::size_t t = 1; t < count; ++t) readers.emplace_back(reader);
    reader();
    for (std::thread& t : readers) t.join();
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (!errors[i].isEmpty()) return fail(expected[i]->name + QStringLiteral(": ") + errors[i]);
    return true;
}

}  // namespace zeter::zipdetail
