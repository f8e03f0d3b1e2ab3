/*
 * Builds a ZIP archive at a path from members held in memory, in the order given, and throws
 * std::runtime_error when a libzip step fails.
 */
#include "zip_builder.h"

#include <QFile>

#include <zip.h>

#include <stdexcept>

#include <sys/stat.h>

namespace upvane::test {

void write_zip(const QString& path, const std::vector<ZipMember>& members) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open failed");
    for (const ZipMember& member : members) {
        // libzip reads the buffers when the archive is closed: they must live until then.
        zip_source_t* source = zip_source_buffer(archive, member.data.constData(),
                                                 static_cast<zip_uint64_t>(member.data.size()), 0);
        const zip_int64_t index =
            zip_file_add(archive, member.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        // A successful add hands the source over to the archive; only after a failed one must it
        // be freed here.
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("zip_file_add failed");
        }
        if (member.stored)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        // The Unix mode sits in the upper 16 bits of the external attributes, where is_link in
        // unzip.cpp looks for it.
        const zip_uint32_t mode = (member.link ? S_IFLNK | 0777 : S_IFREG | 0755);
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                         ZIP_OPSYS_UNIX, mode << 16);
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(archive);
        throw std::runtime_error("zip_close failed");
    }
}

}  // namespace upvane::test
