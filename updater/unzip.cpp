/*
 * Takes one program file out of a ZIP archive and puts it in place of the target. A first pass
 * over the member names refuses the archive on a bad name and settles which single member is the
 * program. A second pass reads every member to its end and copies that one into a temporary file.
 * Only when all of them read well is the temporary file published, so a damaged member anywhere in
 * the archive leaves the target alone.
 */
#include "updater/unzip.h"

#include "updater/publish.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <cerrno>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace upvane {
namespace {

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using Member = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

// Backslashes count as separators too, and a colon in second place is taken for a drive. ".." is
// refused only as a whole segment: "a\..\b" is unsafe, "a..b" is not.
bool is_unsafe_name(const QString& name) {
    if (name.startsWith('/') || name.startsWith('\\') ||
        (name.size() >= 2 && name[1] == ':'))
        return true;
    const QStringList parts = QString(name).replace('\\', '/').split('/');
    return parts.contains(QStringLiteral(".."));
}

QString base_name(const QString& name) {
    // Without a separator cut is -1, so mid(0) gives the whole name; "bin\Tool.exe" gives
    // "Tool.exe".
    const qsizetype cut = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    return name.mid(cut + 1);
}

bool is_link(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Attributes that cannot be read count as a link, so the caller refuses the member.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return true;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on with the rest; a call
        // interrupted by a signal is simply repeated.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads the member to its end, so libzip checks its CRC; writes it to fd when given.
bool read_member(zip_t* archive, zip_uint64_t index, int fd) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0)
        return false;
    // libzip 1.7 leaks what it made for a member it cannot decode; it is refused before.
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
        return false;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE &&
        !zip_encryption_method_supported(st.encryption_method, 0))
        return false;
    Member member(zip_fopen_index(archive, index, 0), &zip_fclose);
    if (!member)
        return false;
    char buffer[64 * 1024];
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(member.get(), buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        total += static_cast<zip_uint64_t>(n);
        if (fd >= 0 && !write_all(fd, buffer, static_cast<size_t>(n)))
            return false;
    }
    // The byte count is compared with the stored size only when libzip reports that size.
    return !(st.valid & ZIP_STAT_SIZE) || total == st.size;
}

}  // namespace

bool unpack_program(const QString& archive_path, const QString& file_name, const QString& target,
                    mode_t mode) {
    if (archive_path.isEmpty() || file_name.isEmpty() || !QFileInfo(archive_path).isFile())
        return false;
    int error = 0;
    Archive archive(zip_open(QFile::encodeName(archive_path).constData(),
                             ZIP_RDONLY | ZIP_CHECKCONS, &error),
                    &zip_discard);
    if (!archive)
        return false;

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::optional<zip_uint64_t> program;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw = zip_get_name(archive.get(), i, 0);
        if (!raw)
            return false;
        const QString name = QString::fromUtf8(raw);
        if (is_unsafe_name(name))
            return false;
        if (name.endsWith('/') || base_name(name).compare(file_name, Qt::CaseInsensitive) != 0)
            continue;
        if (program || is_link(archive.get(), i))
            return false;  // which one would be the program?
        program = i;
    }
    if (!program)
        return false;

    // A target directly under the root, such as "/tool", leaves dir empty, and the root itself is
    // then used.
    const QString dir = target.left(target.lastIndexOf('/'));
    TempFile out(dir.isEmpty() ? QStringLiteral("/") : dir);
    if (!out.ok())
        return false;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        // Members other than the program get -1: they are read for their CRC and their bytes
        // dropped.
        if (!read_member(archive.get(), i, i == *program ? out.fd() : -1))
            return false;
    }
    return out.publish_as(target, mode);
}

}  // namespace upvane
