#include "core/files/zip_support.h"

#include "core/text/win1250.h"

#include <QFile>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace zeter::zipdetail {

Archive open_archive(const QString& path, int flags, int* error_code) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (error_code) *error_code = z ? 0 : code;
    return Archive(z);
}

QString zip_error_text(int code) {
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("datoteka ni arhiv ZIP");
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF: return QStringLiteral("arhiv je poškodovan ali nepopoln");
    case ZIP_ER_NOENT: return QStringLiteral("arhiv ne obstaja");
    case ZIP_ER_CRC: return QStringLiteral("napaka CRC (poškodovan arhiv ali napačno geslo)");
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

QString zip_error_text(zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    if (code == ZIP_ER_READ || code == ZIP_ER_WRITE || code == ZIP_ER_OPEN || code == ZIP_ER_RENAME ||
        code == ZIP_ER_TMPOPEN || code == ZIP_ER_CLOSE || code == ZIP_ER_REMOVE)
        return QString::fromLocal8Bit(zip_error_strerror(error));
    return zip_error_text(code);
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

zip_int64_t feed_part(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    DeflatedPart& p = *static_cast<DeflatedPart*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        p.fd = ::open(p.path.constData(), O_RDONLY | O_CLOEXEC);
        if (p.fd < 0) {
            zip_error_set(&p.error, ZIP_ER_OPEN, errno);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        ssize_t n;
        do {
            n = ::read(p.fd, data, len);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            zip_error_set(&p.error, ZIP_ER_READ, errno);
            return -1;
        }
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (p.fd >= 0) ::close(p.fd);
        p.fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t)) {
            zip_error_set(&p.error, ZIP_ER_INVAL, 0);
            return -1;
        }
        // Compressed data with its sizes and CRC: libzip copies it without compressing.
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = p.length;
        st->comp_size = p.compressed_length;
        st->crc = static_cast<zip_uint32_t>(p.crc);
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->mtime = p.mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                     ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&p.error, data, len);
    case ZIP_SOURCE_FREE: return 0;  // the part belongs to the writer
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&p.error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

QString system_error(const QByteArray& path, int code) {
    return QFile::decodeName(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

DeflatedPart::DeflatedPart() { zip_error_init(&error); }

DeflatedPart::~DeflatedPart() {
    if (fd >= 0) ::close(fd);
    zip_error_fini(&error);
}

namespace {

constexpr std::size_t kChunk = 1 << 18;

// Raw deflate into a new private temporary, fed piece by piece; the part's length and
// CRC count what was fed. A deflater that is not finished removes its temporary.
class PartDeflater {
public:
    explicit PartDeflater(DeflatedPart& part) : part_(part) {}
    ~PartDeflater() {
        if (!done_) abandon();
    }
    PartDeflater(const PartDeflater&) = delete;
    PartDeflater& operator=(const PartDeflater&) = delete;

    QString begin(const QByteArray& temp_base, int level) {
        QByteArray name = temp_base + QByteArrayLiteral(".XXXXXX");
        out_ = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
        if (out_ < 0) return system_error(temp_base, errno);
        part_.path = name;
        part_.length = 0;
        part_.compressed_length = 0;
        part_.crc = crc32_z(0, nullptr, 0);
        if (deflateInit2(&z_, level == 0 ? Z_DEFAULT_COMPRESSION : level, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            abandon();
            return QStringLiteral("zlib: deflateInit2");
        }
        open_ = true;
        output_.resize(kChunk);
        return {};
    }
    QString add(const unsigned char* data, std::size_t size) { return run(data, size, Z_NO_FLUSH); }
    // Ends the stream and closes the temporary; on failure it is removed.
    QString finish() {
        QString failure = run(nullptr, 0, Z_FINISH);
        if (failure.isEmpty() && ::close(std::exchange(out_, -1)) != 0) failure = system_error(part_.path, errno);
        if (!failure.isEmpty()) {
            abandon();
            return failure;
        }
        deflateEnd(&z_);
        open_ = false;
        done_ = true;
        return {};
    }
    // Removes the temporary and forgets what was fed; the part is then free for another use.
    void abandon() {
        if (done_) return;
        done_ = true;
        if (open_) deflateEnd(&z_);
        open_ = false;
        if (out_ >= 0) ::close(std::exchange(out_, -1));
        if (!part_.path.isEmpty()) ::unlink(part_.path.constData());
        part_.path.clear();
    }

private:
    QString run(const unsigned char* data, std::size_t size, int flush) {
        if (size > 0) part_.crc = crc32_z(part_.crc, data, static_cast<z_size_t>(size));  // a null buffer starts over
        part_.length += static_cast<zip_uint64_t>(size);
        z_.next_in = const_cast<unsigned char*>(data);
        z_.avail_in = static_cast<uInt>(size);
        int rc;
        do {
            z_.next_out = output_.data();
            z_.avail_out = static_cast<uInt>(output_.size());
            rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR) return QStringLiteral("zlib: deflate");
            const std::size_t have = output_.size() - z_.avail_out;
            if (!write_all(out_, output_.data(), have)) return system_error(part_.path, errno ? errno : EIO);
            part_.compressed_length += have;
        } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        return {};
    }

    DeflatedPart& part_;
    z_stream z_{};
    bool open_ = false;
    bool done_ = false;  // finished or abandoned
    int out_ = -1;
    std::vector<unsigned char> output_;
};

bool read_some(int fd, std::vector<unsigned char>& buffer, ssize_t& n) {
    do {
        n = ::read(fd, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    return n >= 0;
}

// Whether the open file is the regular file at path, `length` bytes long with that CRC.
bool same_content(int fd, const QByteArray& path, zip_uint64_t length, unsigned long crc, time_t& mtime) {
    struct stat open_file {}, named {};
    if (::fstat(fd, &open_file) != 0 || ::stat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode) ||
        open_file.st_dev != named.st_dev || open_file.st_ino != named.st_ino ||
        static_cast<zip_uint64_t>(named.st_size) != length)
        return false;
    std::vector<unsigned char> buffer(kChunk);
    unsigned long again = crc32_z(0, nullptr, 0);
    zip_uint64_t read = 0;
    for (;;) {
        ssize_t n;
        do {
            n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(read));
        } while (n < 0 && errno == EINTR);
        if (n < 0) return false;
        if (n == 0) break;
        again = crc32_z(again, buffer.data(), static_cast<z_size_t>(n));
        read += static_cast<zip_uint64_t>(n);
    }
    mtime = named.st_mtime;
    return read == length && again == crc;
}

}  // namespace

QString deflate_to_part(const QByteArray& source, const QByteArray& temp_base, int level, DeflatedPart& part) {
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return system_error(source, errno);
    struct stat sb {};
    if (::fstat(in, &sb) != 0) {
        const int code = errno;
        ::close(in);
        return system_error(source, code);
    }
    PartDeflater deflater(part);
    QString failure = deflater.begin(temp_base, level);
    std::vector<unsigned char> input(kChunk);
    while (failure.isEmpty()) {
        ssize_t n;
        if (!read_some(in, input, n)) {
            failure = system_error(source, errno);
            break;
        }
        if (n == 0) {
            failure = deflater.finish();
            break;
        }
        failure = deflater.add(input.data(), static_cast<std::size_t>(n));
    }
    ::close(in);
    if (!failure.isEmpty()) {
        deflater.abandon();
        return failure;
    }
    part.mtime = sb.st_mtime;
    return {};
}

QString deflate_followed(FollowedFile& file, const QByteArray& temp_base, int level, DeflatedPart& part,
                         bool& dropped) {
    dropped = false;
    PartDeflater deflater(part);
    QString failure = deflater.begin(temp_base, level);
    std::vector<unsigned char> input(kChunk);
    int in = -1;
    bool written = false;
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
        if (in >= 0 && !read_some(in, input, n)) {
            failure = system_error(file.growing, errno);
            break;
        }
        if (n > 0) {
            failure = deflater.add(input.data(), static_cast<std::size_t>(n));
            continue;
        }
        // At the end of what is written so far: once the writer had ended before this read,
        // that is all there is.
        if (ended) break;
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
    // is deflated again from its complete form.
    time_t mtime = 0;
    const bool same = in >= 0 && same_content(in, file.final_path, part.length, part.crc, mtime);
    if (in >= 0) ::close(in);
    if (same) {
        failure = deflater.finish();
        if (failure.isEmpty()) part.mtime = mtime;
        return failure;
    }
    deflater.abandon();
    return deflate_to_part(file.final_path, temp_base, level, part);
}

zip_source_t* deflated_part_source(zip_t* archive, DeflatedPart& part) {
    return zip_source_function(archive, feed_part, &part);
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
        }
    }
    const QByteArray pw = password_bytes(password);
    std::vector<QString> errors(expected.size());
    std::atomic<std::size_t> next{0};
    auto reader = [&] {
        for (std::size_t i; (i = next++) < expected.size();) errors[i] = read_entry(path, i, pw);
    };
    const std::size_t count =
        std::min<std::size_t>(expected.size(), std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
    std::vector<std::thread> readers;
    for (std::size_t t = 1; t < count; ++t) readers.emplace_back(reader);
    reader();
    for (std::thread& t : readers) t.join();
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (!errors[i].isEmpty()) return fail(expected[i]->name + QStringLiteral(": ") + errors[i]);
    return true;
}

}  // namespace zeter::zipdetail
