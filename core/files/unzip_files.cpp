/*
 * Extracts the members of a ZIP archive that match a mask in three passes, so that a failure can
 * be undone. The first pass only reads the directory, collects the items to extract and refuses
 * the archive if any of them has a forbidden name or is a link. The second unpacks the files into
 * a staging folder, and the third moves them to their places in the target. An item's position in
 * the list is its staged file's name, which ties the last two passes together.
 */
#include "core/files/unzip_files.h"

#include "core/files/file_mask.h"
#include "core/files/unzip_staging.h"
#include "core/files/zip_member_names.h"
#include "core/files/zip_support.h"
#include "core/system/leftover_trees.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

using namespace zipdetail;

namespace {

struct ZipItem {
    zip_uint64_t index = 0;
    QString relative;  // where it goes under the target, "/" separated
    bool folder = false;
    // 0 stands for no stored time; set_file_time then leaves the file's own time alone.
    time_t mtime = 0;
};

bool is_link(zip_t* z, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0) return false;
    // Archives made on Unix keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF,
    // whose type bits 0xA000 are S_IFLNK.
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

QString failure(const QString& archive, const QString& reason) {
    return QStringLiteral("Napaka pri razširjanju arhiva %1: %2").arg(archive, reason);
}

}  // namespace

QString unzip_files(const QString& file_mask, const QString& archive_name, const QString& target_folder,
                    bool restore_paths, const QString& password, QStringList* refused) {
    if (refused) refused->clear();
    const QString target = QDir(target_folder.isEmpty() ? QDir::currentPath() : target_folder).absolutePath();

    int code = 0;
    Archive z = open_archive(archive_name, ZIP_RDONLY, &code);
    if (!z) return failure(archive_name, zip_error_text(code));

    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    std::vector<ZipItem> items;
    QStringList bad;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(z.get(), index, ZIP_FL_ENC_GUESS);
        if (!raw) return failure(archive_name, zip_error_text(zip_get_error(z.get())));
        const QString stored = QString::fromUtf8(raw);
        const bool folder = zip_member_is_folder(stored);
        const QString file_name = zip_member_bare_name(stored);
        if (!folder && !matches_file_mask(file_name, file_mask)) continue;
        // Without paths only bare names are written, so folder entries have nothing to make.
        if (folder && !restore_paths) continue;
        const std::optional<QString> relative = zip_member_relative_path(stored);
        // The stored path is checked even when only the bare name would be used. The loop goes on
        // after a bad entry so that the error can name them all.
        if (!relative || is_link(z.get(), index)) {
            bad << stored;
            continue;
        }
        if (relative->isEmpty()) continue;
        ZipItem item;
        item.index = index;
        item.folder = folder;
        item.relative = restore_paths ? *relative : file_name;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), index, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME)) item.mtime = st.mtime;
        items.push_back(item);
    }
    if (!bad.isEmpty()) {
        if (refused) *refused = bad;
        return failure(archive_name, QStringLiteral("nedovoljena imena datotek (izven ciljne mape): %1").arg(bad.join(QLatin1String(", "))));
    }

    const QByteArray pw = password_bytes(password);
    // This points into pw, which must live as long as members are being opened.
    const char* pw_arg = password.isEmpty() ? nullptr : pw.constData();
    UnzipStaging staging;
    QString error;
    if (!staging.open(target, &error)) return failure(archive_name, error);
    // Undoes whatever was placed so far. The staged files themselves go when staging is destroyed
    // on return.
    auto fail = [&](const QString& reason) {
        staging.roll_back();
        return failure(archive_name, reason);
    };

    // Every member is read whole (libzip checks its CRC) before the first one is placed.
    char buf[65536];
    for (std::size_t n = 0; n < items.size(); ++n) {
        const ZipItem& item = items[n];
        if (item.folder) continue;
        if (const int unreadable = member_unreadable(z.get(), item.index)) return fail(zip_error_text(unreadable));
        Entry f(zip_fopen_index_encrypted(z.get(), item.index, 0, pw_arg));
        if (!f) return fail(zip_error_text(zip_get_error(z.get())));
        const int fd = staging.create_file(static_cast<int>(n), &error);
        if (fd < 0) return fail(error);
        zip_int64_t got;
        bool written = true;
        int write_errno = 0;
        while ((got = zip_fread(f.get(), buf, sizeof buf)) > 0) {
            if (!write_all(fd, buf, got)) {
                write_errno = errno;
                written = false;
                break;
            }
        }
        // Set after the last write, since a later one would change the time again.
        if (written) set_file_time(fd, item.mtime);
        // close may report a write error that was held back until now; an earlier error keeps its
        // own errno.
        if (::close(fd) != 0 && written) {
            write_errno = errno;
            written = false;
        }
        // Checked before got: a failed write leaves the loop with got still positive, so a
        // negative got below means that reading the member failed.
        if (!written)
            return fail(QStringLiteral("datoteke %1 ni mogoče zapisati: %2").arg(item.relative, errno_text(write_errno)));
        if (got < 0) return fail(zip_error_text(zip_file_get_error(f.get())));
    }
    // Items go in archive order. A file may come before its folder's entry, because place_file
    // makes missing folders itself. Of two items with the same path the later one stays.
    for (std::size_t n = 0; n < items.size(); ++n) {
        const ZipItem& item = items[n];
        const bool placed = item.folder ? staging.place_folder(item.relative, &error)
                                        : staging.place_file(static_cast<int>(n), item.relative, &error);
        if (!placed) return fail(error);
    }
    // The destructor of staging now deletes the replaced files it kept, so nothing can be rolled
    // back after this.
    return QStringLiteral("OK");
}

// The prefix must stay the one UnzipStaging::open gives its folders, or leftovers are not found.
int remove_unzip_leftovers(const QString& folder) {
    return static_cast<int>(remove_own_leftover_folders(folder, QStringLiteral(".unzip-")).size());
}

}  // namespace zeter
