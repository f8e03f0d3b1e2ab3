#include "core/files/zip_support.h"

#include "core/text/win1250.h"

#include <QFile>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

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

QString deflate_to_part(const QByteArray& source, const QByteArray& temp_base, int level, DeflatedPart& part) {
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return system_error(source, errno);
    struct stat sb {};
    if (::fstat(in, &sb) != 0) {
        const int code = errno;
        ::close(in);
        return system_error(source, code);
    }
    QByteArray name = temp_base + QByteArrayLiteral(".XXXXXX");
    const int out = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return system_error(temp_base, code);
    }
    part.path = name;
    part.mtime = sb.st_mtime;
    part.length = 0;
    part.compressed_length = 0;
    part.crc = crc32_z(0, nullptr, 0);
    z_stream z{};
    if (deflateInit2(&z, level == 0 ? Z_DEFAULT_COMPRESSION : level, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        ::close(in);
        ::close(out);
        ::unlink(name.constData());
        return QStringLiteral("zlib: deflateInit2");
    }
    constexpr std::size_t kChunk = 1 << 18;
    std::vector<unsigned char> input(kChunk), output(kChunk);
    QString failure;
    bool at_end = false;
    while (failure.isEmpty() && !at_end) {
        ssize_t n;
        do {
            n = ::read(in, input.data(), input.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            failure = system_error(source, errno);
            break;
        }
        at_end = n == 0;
        part.crc = crc32_z(part.crc, input.data(), static_cast<z_size_t>(n));
        part.length += static_cast<zip_uint64_t>(n);
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(n);
        int rc;
        do {
            z.next_out = output.data();
            z.avail_out = static_cast<uInt>(output.size());
            rc = deflate(&z, at_end ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) {
                failure = QStringLiteral("zlib: deflate");
                break;
            }
            const std::size_t have = output.size() - z.avail_out;
            if (!write_all(out, output.data(), have)) {
                failure = system_error(name, errno ? errno : EIO);
                break;
            }
            part.compressed_length += have;
        } while (z.avail_out == 0 || (at_end && rc != Z_STREAM_END));
    }
    deflateEnd(&z);
    ::close(in);
    if (::close(out) != 0 && failure.isEmpty()) failure = system_error(name, errno);
    if (!failure.isEmpty()) {
        ::unlink(name.constData());
        part.path.clear();
    }
    return failure;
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
