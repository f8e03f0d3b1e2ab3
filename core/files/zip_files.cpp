/*
 * Builds ZIP archives in two ways and reads each one back before it counts as made.
 * write_zip_archive gives libzip a source per file, and libzip reads, deflates and encrypts them
 * when the archive is closed. ParallelZipWriter runs a thread per part, lets the parts write into
 * one shared sink in their order, and then appends the directory itself. Both end in
 * check_written, with a FedFile per entry saying what was read. zip_files puts the first way
 * behind a file mask and a temporary file. A ParallelZipWriter takes add and follow, then
 * end_following for each followed part, then finish.
 */
#include "core/files/zip_files.h"

#include "core/files/file_mask.h"
#include "core/files/little_endian.h"
#include "core/files/parallel_deflate.h"
#include "core/files/zip_support.h"
#include "core/system/atomic_file.h"
#include "core/system/system_error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zeter {

using namespace zipdetail;

namespace {

// Returns false, so a caller can set the reason and leave in one statement; a null error_text
// drops the text.
bool fail(QString* error_text, const QString& text) {
    if (error_text) *error_text = text;
    return false;
}

// Without wildcards the mask is a plain path and gives at most one file. With them only the mask's
// own folder is listed, hidden files included, sorted by name, which fixes the order of the
// entries. The paths are made absolute to be compared with archive_path, so that one must be
// absolute too.
QStringList matching_files(const QString& file_mask, const QString& archive_path) {
    const QFileInfo mask(file_mask);
    if (!has_wildcards(mask.fileName())) {
        if (mask.isFile() && mask.absoluteFilePath() != archive_path) return {mask.absoluteFilePath()};
        return {};
    }
    QStringList files;
    const QDir dir = mask.absoluteDir();
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (f.absoluteFilePath() == archive_path) continue;  // never the archive itself
        if (matches_file_mask(f.fileName(), mask.fileName())) files << f.absoluteFilePath();
    }
    return files;
}

// The state is the address of the caller's std::function, so that object must live until zip_close
// has returned.
void report_progress(zip_t*, double share, void* state) {
    (*static_cast<const std::function<void(double)>*>(state))(share);
}

}  // namespace

bool write_zip_archive(const std::vector<ZipEntry>& entries, const QString& archive_path, const QString& password,
                       QString* error_text, const std::function<void(double)>& progress, int compression_level) {
    if (error_text) error_text->clear();
    if (entries.empty()) return fail(error_text, QStringLiteral("Ni datotek za arhiv %1.").arg(archive_path));
    // The sources point into fed: it outlives the archive handle.
    std::vector<FedFile> fed(entries.size());
    int code = 0;
    Archive z = open_archive(archive_path, ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) return fail(error_text, zip_error_text(code));
    const QByteArray pw = password_bytes(password);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        fed[i].path = QFile::encodeName(entries[i].file);
        fed[i].name = entries[i].name;
        // The source keeps pointing at fed[i]. The vector got its full size before the loop, so no
        // element moves while sources are added.
        zip_source_t* src = fed_file_source(z.get(), fed[i]);
        if (!src) return fail(error_text, zip_error_text(zip_get_error(z.get())));
        const QByteArray entry_name = entries[i].name.toUtf8();
        // With ZIP_FL_OVERWRITE a name already in the archive is no error: the new source takes
        // over the earlier entry and its index.
        const zip_int64_t index = zip_file_add(z.get(), entry_name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // libzip owns the source only once zip_file_add has succeeded, so a refused one is
            // freed here.
            zip_source_free(src);
            return fail(error_text, zip_error_text(zip_get_error(z.get())));
        }
        const auto idx = static_cast<zip_uint64_t>(index);
        struct stat sb {};
        // A mode given with the entry wins, then the file's own bits, and 0600 when the file
        // cannot be examined.
        const unsigned mode = entries[i].mode != 0 ? entries[i].mode
                              : ::stat(fed[i].path.constData(), &sb) == 0 ? unsigned(sb.st_mode & 07777)
                                                                            : 0600u;
        // A Unix mode sits in the upper 16 bits of the external attributes: 0644 with S_IFREG is
        // 0x81A4 and is stored as 0x81A40000.
        const zip_uint32_t attributes = static_cast<zip_uint32_t>(S_IFREG | (mode & 07777)) << 16;
        // The chain stops at the first setting that fails, so the error fetched below belongs to
        // that one. Without a password the entry stays unencrypted.
        if (zip_set_file_compression(z.get(), idx, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(compression_level)) != 0 ||
            zip_file_set_external_attributes(z.get(), idx, 0, ZIP_OPSYS_UNIX, attributes) != 0 ||
            (!password.isEmpty() && zip_file_set_encryption(z.get(), idx, ZIP_EM_AES_256, pw.constData()) != 0))
            return fail(error_text, zip_error_text(zip_get_error(z.get())));
    }
    // 0.01 is the step: libzip calls back when the share has moved by about a hundredth. The
    // const_cast only serves the void pointer of the C interface; report_progress casts it back to
    // const.
    if (progress) zip_register_progress_callback_with_state(z.get(), 0.01, report_progress, nullptr,
                                                            const_cast<std::function<void(double)>*>(&progress));
    // The files are read and compressed in this call, so a read error may show up only now. When
    // it fails the handle stays valid and still holds the reason, which is taken before the file
    // is removed.
    if (zip_close(z.get()) != 0) {
        const QString why = zip_error_text(zip_get_error(z.get()));
        QFile::remove(archive_path);
        return fail(error_text, why);
    }
    // zip_close has freed the handle, so the smart pointer must give it up or it would free it a
    // second time.
    z.release();  // closed
    QString read_error;
    // Must come after zip_close, as fed is filled while libzip reads the sources.
    if (!check_written(archive_path, fed, password, &read_error)) {
        QFile::remove(archive_path);
        return fail(error_text, read_error);
    }
    return true;
}

namespace {


// The highest 32-bit value is itself the mark for "look in the ZIP64 record", so a size of exactly
// 0xffffffff needs ZIP64 too; hence the >= in the tests below.
constexpr zip_uint64_t kMax32 = 0xffffffffu;

// The central directory of the parts written into the archive, and its end record
// (ZIP64 records where a size, an offset or the count needs them).
QByteArray central_directory(const std::vector<const DeflatedPart*>& parts, const std::vector<unsigned>& modes,
                             zip_uint64_t directory_offset) {
    // Each part gets a 46-byte header followed by its name and extra field, in the order of parts.
    // modes[i] belongs to parts[i], so both lists must be equally long.
    QByteArray cd;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const DeflatedPart& p = *parts[i];
        const bool big_length = p.length >= kMax32;
        const bool big_compressed = p.compressed_length >= kMax32;
        const bool big_offset = p.offset >= kMax32;
        const bool zip64 = big_length || big_compressed || big_offset;
        QByteArray extra;
        // Only the values that do not fit go into the extra field, in the fixed order length,
        // compressed length, offset; a reader tells which are there by the marks in the 32-bit
        // fields. A small part at an offset of 5 GiB gets 8 bytes of data, 12 with the id and the
        // size.
        if (zip64) {
            QByteArray data;
            if (big_length) put64(data, p.length);
            if (big_compressed) put64(data, p.compressed_length);
            if (big_offset) put64(data, p.offset);
            put16(extra, 0x0001);
            put16(extra, unsigned(data.size()));
            extra += data;
        }
        // Flag 0x0800 says that the name is UTF-8. A pure ASCII name reads the same either way and
        // goes without it.
        bool ascii = true;
        for (const char c : p.name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        quint16 time = 0, date = 0;
        dos_time(p.mtime, time, date);
        // 45 stands for format version 4.5, which brought ZIP64; 20 is version 2.0, enough for
        // deflate.
        const unsigned version = (big_length || big_compressed || big_offset) ? 45 : 20;
        // From here to the offset the calls follow the fixed order and widths of the directory
        // header. One field more, less or wider would shift all that follow, the name included.
        put32(cd, 0x02014b50);
        put16(cd, (3u << 8) | version);  // made on Unix: the external attributes hold the mode
        put16(cd, version);
        put16(cd, ascii ? 0 : 0x0800);
        put16(cd, 8);
        put16(cd, time);
        put16(cd, date);
        put32(cd, p.crc);
        put32(cd, big_compressed ? kMax32 : static_cast<unsigned long>(p.compressed_length));
        put32(cd, big_length ? kMax32 : static_cast<unsigned long>(p.length));
        put16(cd, unsigned(p.name.size()));
        put16(cd, unsigned(extra.size()));
        put16(cd, 0);  // comment
        put16(cd, 0);  // disk
        put16(cd, 0);  // internal attributes
        put32(cd, static_cast<unsigned long>(S_IFREG | (modes[i] & 07777)) << 16);
        put32(cd, big_offset ? kMax32 : static_cast<unsigned long>(p.offset));
        cd += p.name;
        cd += extra;
    }
    // Taken before the end records are appended to the same array, since the recorded size must
    // cover the headers alone.
    const zip_uint64_t size = zip_uint64_t(cd.size());
    const zip_uint64_t count = parts.size();
    // Apart from the parts' own flag: 70000 tiny files need the ZIP64 end record though none of
    // them has a ZIP64 field.
    const bool zip64 = directory_offset >= kMax32 || size >= kMax32 || count >= 0xffff;
    if (zip64) {
        // The ZIP64 record starts right behind the headers, and the locator after it repeats this
        // position: a directory at 5000000000 of 600 bytes puts it at 5000000600.
        const zip_uint64_t record = directory_offset + size;
        put32(cd, 0x06064b50);
        // The size of the rest of the record, without the signature and this field: 2 + 2 + 4 + 4
        // + 8 + 8 + 8 + 8 = 44.
        put64(cd, 44);
        put16(cd, (3u << 8) | 45);
        put16(cd, 45);
        put32(cd, 0);
        put32(cd, 0);
        put64(cd, count);
        put64(cd, count);
        put64(cd, size);
        put64(cd, directory_offset);
        put32(cd, 0x07064b50);  // locator
        put32(cd, 0);
        put64(cd, record);
        put32(cd, 1);
    }
    // The plain end record is written with ZIP64 as well. Its fields that are too narrow then hold
    // the mark, which sends a reader to the locator just before it.
    put32(cd, 0x06054b50);
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, count >= 0xffff ? 0xffff : unsigned(count));
    put16(cd, count >= 0xffff ? 0xffff : unsigned(count));
    put32(cd, size >= kMax32 ? kMax32 : static_cast<unsigned long>(size));
    put32(cd, directory_offset >= kMax32 ? kMax32 : static_cast<unsigned long>(directory_offset));
    put16(cd, 0);
    return cd;
}

// write may take fewer bytes than offered, so the loop goes on behind those taken. A call broken
// off by a signal is repeated. A result of 0 counts as failure and may leave errno at 0, for which
// finish() puts EIO.
bool write_all(int fd, const QByteArray& data) {
    const char* p = data.constData();
    std::size_t left = static_cast<std::size_t>(data.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

QString system_text(const QString& path, int code) { return path + QStringLiteral(": ") + system_error_text(code); }

}  // namespace

// The state shared by the caller's thread and the parts' threads. The threads hold plain pointers
// to the sink, the pool and their part, so wait() must have joined them before this object goes.
struct ParallelZipWriter::Impl {
    // Held by unique_ptr, so a part keeps its address while the list grows and its thread already
    // works on it. data and error are the worker's until it has been joined.
    struct Part {
        ZipEntry entry;
        DeflatedPart data;
        QString error;
        std::unique_ptr<FollowedFile> followed;  // a part that follows its file's writer
        bool dropped = false;  // the caller's: set once the worker has ended
        std::atomic<bool> done{false};
        std::thread worker;
    };
    QString archive_path;
    QString open_error;
    ArchiveSink sink;
    std::unique_ptr<DeflatePool> pool;  // outlives the parts' threads
    std::vector<std::unique_ptr<Part>> parts;
    bool kept = false;  // finished with a checked archive
    // Told each time a part has ended, for finish() waiting with a progress callback.
    std::mutex ended_mutex;
    std::condition_variable part_ended;

    // The first answer stands: wait() calls this with false for every part, which must not undo a
    // true given earlier through end_following.
    static void end(Part& p, bool written) {
        if (!p.followed) return;
        {
            std::lock_guard lock(p.followed->mutex);
            if (p.followed->ended) return;
            p.followed->ended = true;
            p.followed->written = written;
        }
        p.followed->changed.notify_all();
    }
    // A part whose writer was never ended is dropped, so that no thread waits for it.
    void wait() {
        for (auto& p : parts) {
            // Ending comes before joining, as the worker may still be waiting for its file's
            // writer. The parts before it are joined already, so it does not wait for its turn
            // either. A worker that end_following has joined is no longer joinable.
            end(*p, false);
            if (p->worker.joinable()) p->worker.join();
        }
    }
    // The -1 makes a second call do nothing; the destructor comes here again after finish().
    void close_archive() {
        if (sink.fd >= 0) ::close(sink.fd);
        sink.fd = -1;
    }
    // Starts a part's thread; the part hands the archive on to the next when it has ended.
    template <typename Work>
    void start(Part* p, Work work) {
        // The part must already stand last in the list, since its index is taken from the list's
        // size. Index and name are set before the thread starts, so the worker sees them without a
        // lock.
        p->data.index = parts.size() - 1;
        p->data.name = p->entry.name.toUtf8();
        ArchiveSink* s = &sink;
        p->worker = std::thread([this, p, s, work] {
            work();
            // Passed on after a failed or dropped part too, or the parts behind it would wait for
            // their turn without end.
            s->pass_turn(p->data.index);
            {
                // done changes under the mutex that finish() holds while it tests the count, so
                // the notification cannot fall between that test and the sleep.
                std::lock_guard lock(ended_mutex);
                p->done.store(true, std::memory_order_release);
            }
            part_ended.notify_all();
        });
    }
};

ParallelZipWriter::ParallelZipWriter(QString archive_path) : impl_(std::make_unique<Impl>()) {
    impl_->archive_path = std::move(archive_path);
    impl_->sink.path = QFile::encodeName(impl_->archive_path);
    // The archive is the writer's only file: the parts go straight into it, each in its turn.
    impl_->sink.fd = ::open(impl_->sink.path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A constructor returns nothing, so the reason is kept until finish() reports it.
    if (impl_->sink.fd < 0) impl_->open_error = system_text(impl_->archive_path, errno);
    impl_->pool = std::make_unique<DeflatePool>();
}

// The threads write through the sink's descriptor, so they are joined before it is closed.
ParallelZipWriter::~ParallelZipWriter() {
    impl_->wait();
    impl_->close_archive();
    if (!impl_->kept) ::unlink(impl_->sink.path.constData());
}

// The plain pointer is taken before the part moves into the list, and the part is in the list
// before start() counts it. The worker gets its own copy of the path, as entry may be gone when it
// runs.
void ParallelZipWriter::add(const ZipEntry& entry) {
    auto part = std::make_unique<Impl::Part>();
    part->entry = entry;
    Impl::Part* p = part.get();
    const QByteArray source = QFile::encodeName(entry.file);
    DeflatePool* pool = impl_->pool.get();
    ArchiveSink* sink = &impl_->sink;
    impl_->parts.push_back(std::move(part));
    impl_->start(p, [p, source, sink, pool] { p->error = deflate_to_part(source, *sink, *pool, p->data); });
}

// Works like add(), with a FollowedFile as the channel between the caller and the worker: end()
// sets its result under its mutex and wakes the worker. The number returned stays valid, since a
// dropped part is only marked and not taken out of the list.
std::size_t ParallelZipWriter::follow(const ZipEntry& entry, const QString& growing) {
    auto part = std::make_unique<Impl::Part>();
    part->entry = entry;
    part->followed = std::make_unique<FollowedFile>();
    part->followed->growing = QFile::encodeName(growing);
    part->followed->final_path = QFile::encodeName(entry.file);
    Impl::Part* p = part.get();
    DeflatePool* pool = impl_->pool.get();
    ArchiveSink* sink = &impl_->sink;
    impl_->parts.push_back(std::move(part));
    impl_->start(p, [p, sink, pool] {
        bool dropped = false;  // only when the writer ended without the file: end_following knows
        // The worker's flag stays local. Part::dropped belongs to the caller's thread, and setting
        // it here would race with entry_names().
        p->error = deflate_followed(*p->followed, *sink, *pool, p->data, dropped);
    });
    return impl_->parts.size() - 1;
}

// With written the call returns at once and the part goes on by itself; without it the call blocks
// until the worker has ended. An unknown number is ignored.
void ParallelZipWriter::end_following(std::size_t part, bool written) {
    if (part >= impl_->parts.size()) return;
    Impl::Part& p = *impl_->parts[part];
    Impl::end(p, written);
    // A dropped part is known at once, so that entry_names no longer names it.
    if (!written) {
        if (p.worker.joinable()) p.worker.join();
        p.dropped = true;
    }
}

// Reads only entry and dropped, which no worker changes, so it needs no lock while the parts run.
QStringList ParallelZipWriter::entry_names() const {
    QStringList names;
    for (const auto& p : impl_->parts)
        if (!p->dropped) names << p->entry.name;
    return names;
}

// Once the threads are joined, each failure leaves through failed(), which closes and removes the
// archive. kept is set last, so the destructor also removes a file that did not get through all
// steps.
bool ParallelZipWriter::finish(QString* error_text, const std::function<void(double)>& progress) {
    if (error_text) error_text->clear();
    Impl& d = *impl_;
    QStringList errors;
    // Must come before wait(), which ends such parts itself and so would hide that their writer
    // never did.
    for (const auto& p : d.parts) {
        if (!p->followed) continue;
        std::lock_guard lock(p->followed->mutex);
        if (!p->followed->ended) errors << QStringLiteral("%1 ni bil dokončan").arg(p->entry.file);
    }
    // With a progress callback the caller's window stays alive while the parts finish:
    // the first half of the share counts the parts written, the second the check.
    if (progress && !d.parts.empty() && errors.isEmpty()) {
        // A part that was never ended would keep this count from getting full, so the loop runs
        // only while errors is empty.
        auto count_done = [&d] {
            std::size_t done = 0;
            for (const auto& p : d.parts) done += p->done.load(std::memory_order_acquire) ? 1 : 0;
            return done;
        };
        for (;;) {
            const std::size_t done = count_done();
            // With 3 of 4 parts done this gives 0.5 * 3 / 4 = 0.375.
            progress(0.5 * double(done) / double(d.parts.size()));
            if (done == d.parts.size()) break;
            // At the latest every 50 ms, and as soon as a part has ended.
            std::unique_lock lock(d.ended_mutex);
            // Compares with the count just reported, so a part that ended since then does not have
            // to be waited for. After a timeout the same share is reported again.
            d.part_ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return count_done() != done; });
        }
    }
    // After the joins the parts' data and errors can be read without a lock.
    d.wait();
    auto failed = [&](const QString& why) {
        d.close_archive();
        ::unlink(d.sink.path.constData());
        return fail(error_text, why);
    };
    // Goes before the parts' own errors, which may only follow from it.
    if (!d.open_error.isEmpty()) return failed(d.open_error);
    // A followed part without an error that wrote nothing was dropped and gets no entry. One with
    // an error is kept here, so that its reason is reported below.
    std::vector<Impl::Part*> kept;
    for (const auto& p : d.parts)
        if (!p->dropped && !(p->followed && p->error.isEmpty() && !p->data.written)) kept.push_back(p.get());
    if (!errors.isEmpty()) return failed(errors.join(QStringLiteral("; ")));
    if (kept.empty()) return failed(QStringLiteral("Ni datotek za arhiv %1.").arg(d.archive_path));
    for (const Impl::Part* p : kept)
        if (!p->error.isEmpty()) errors << p->error;
    if (!errors.isEmpty()) return failed(errors.join(QStringLiteral("; ")));

    std::vector<const DeflatedPart*> written;
    std::vector<unsigned> modes;
    std::vector<FedFile> fed(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const Impl::Part& p = *kept[i];
        written.push_back(&p.data);
        modes.push_back(p.entry.mode != 0 ? p.entry.mode : p.data.mode);
        // No libzip source fills fed here, so it is filled from what the workers noted.
        // deflated_checked marks data that was already inflated and compared piece by piece, so
        // its compressed length and CRC are given as well.
        fed[i].name = p.entry.name;
        fed[i].length = p.data.length;
        fed[i].crc = p.data.crc;
        fed[i].deflated_checked = true;
        fed[i].compressed_length = p.data.compressed_length;
        fed[i].compressed_crc = p.data.compressed_crc;
    }
    // The directory begins where the last part ends. The seek also puts the descriptor there for
    // write_all.
    const off_t end = ::lseek(d.sink.fd, 0, SEEK_END);
    if (end < 0) return failed(system_text(d.archive_path, errno));
    if (!write_all(d.sink.fd, central_directory(written, modes, zip_uint64_t(end))))
        return failed(system_text(d.archive_path, errno ? errno : EIO));
    if (::close(d.sink.fd) != 0) {
        // The descriptor is gone even when close reports an error, so it is forgotten before
        // failed() would close it again.
        d.sink.fd = -1;
        return failed(system_text(d.archive_path, errno));
    }
    d.sink.fd = -1;
    if (progress) progress(0.75);
    start_writing_out(d.archive_path);  // while it is read back
    QString read_error;
    if (!check_written(d.archive_path, fed, {}, &read_error)) return failed(read_error);
    if (!sync_file_and_folder(d.archive_path))
        return failed(QStringLiteral("Arhiva %1 ni mogoče zapisati.").arg(d.archive_path));
    if (progress) progress(1.0);
    // From here on the destructor leaves the file in place.
    d.kept = true;
    return true;
}

bool verify_zip_archive(const std::vector<ZipEntry>& entries, const QString& archive_path, const QString& password,
                        QString* error_text) {
    if (error_text) error_text->clear();
    {
        int code = 0;
        // ZIP_CHECKCONS makes libzip compare the local headers with the directory on opening and
        // refuse an archive where they differ. This handle lives only in the inner block, before
        // read_back opens the file again.
        Archive z = open_archive(archive_path, ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!z) return fail(error_text, zip_error_text(code));
        // With equal counts, a match at each index below also rules out missing, extra and swapped
        // entries.
        if (zip_get_num_entries(z.get(), 0) != static_cast<zip_int64_t>(entries.size()))
            return fail(error_text, QStringLiteral("arhiv nima vseh datotek"));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(z.get(), i, 0, &st) != 0) return fail(error_text, zip_error_text(zip_get_error(z.get())));
            const QString name = QString::fromUtf8(st.name);
            if (name != entries[i].name)
                return fail(error_text, QStringLiteral("v arhivu je %1 namesto %2").arg(name, entries[i].name));
            // st.valid tells which fields libzip has filled in; the size means something only with
            // its bit set.
            if (!(st.valid & ZIP_STAT_SIZE) || static_cast<qint64>(st.size) != QFileInfo(entries[i].file).size())
                return fail(error_text, QStringLiteral("%1 v arhivu nima prave dolžine").arg(name));
        }
    }
    QString read_error;
    if (!read_back(archive_path, static_cast<zip_int64_t>(entries.size()), password, &read_error))
        return fail(error_text, read_error);
    return true;
}

bool zip_files(const QString& file_mask, const QString& archive_name, bool delete_source, const QString& password,
               bool upper_case_name, QString* error_text) {
    if (error_text) error_text->clear();
    QFileInfo archive_info(archive_name);
    QString final_path = archive_info.absoluteFilePath();
    // Settled before the files are matched, so that the archive left out is the one under its
    // final name: /a/izvoz.zip becomes /a/IZVOZ.ZIP, the folder unchanged.
    if (upper_case_name) final_path = archive_info.absolutePath() + u'/' + archive_info.fileName().toUpper();

    const QStringList files = matching_files(file_mask, final_path);
    if (files.isEmpty()) {
        QFile::remove(final_path);
        return fail(error_text, QStringLiteral("Ni datotek za arhiv: %1").arg(file_mask));
    }

    // libzip writes its own temporary file and renames it onto the build file when closed.
    AtomicFile build(final_path);
    if (!build.is_open()) return fail(error_text, QStringLiteral("Arhiva %1 ni mogoče ustvariti.").arg(final_path));
    // Only the temporary name is needed. A descriptor kept open would still refer to the file that
    // libzip's rename replaces.
    build.close_temp();

    std::vector<ZipEntry> entries;
    // The files all come from one folder, so their bare names cannot clash in the archive.
    for (const QString& file : files) entries.push_back({file, QFileInfo(file).fileName()});
    QString write_error;
    if (!write_zip_archive(entries, build.temp_path(), password, &write_error))
        return fail(error_text, QStringLiteral("Arhiva %1 ni mogoče narediti: %2").arg(final_path, write_error));
    if (!build.commit()) return fail(error_text, QStringLiteral("Arhiva %1 ni mogoče zapisati.").arg(final_path));

    // Runs only after the commit. A mask without wildcards gave exactly one file, so the first is
    // the one it named.
    if (delete_source && !has_wildcards(QFileInfo(file_mask).fileName())) QFile::remove(files.first());
    return true;
}

}  // namespace zeter
