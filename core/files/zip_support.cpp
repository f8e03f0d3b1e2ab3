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

}  // namespace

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
