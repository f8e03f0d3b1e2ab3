/*
 * Reads ZIP files back through libzip, either listing the entries while decompressing each one or
 * returning the bytes of one. Both open the archive read-only and discard the handle, which writes
 * nothing.
 */
#include "testsupport/zip_entries.h"

#include <QFile>

#include <zip.h>

namespace zeter::test {

QStringList zip_names(const QString& path) {
    QStringList names;
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        char buffer[65536];
        zip_int64_t n = 0;
        while (f && (n = zip_fread(f, buffer, sizeof buffer)) > 0) {
        }
        // libzip compares the CRC at the end of an entry, so a mismatch shows as a negative read.
        // The mark is an extra list item beside the entry's name.
        if (!f || n < 0) names << "(damaged)";
        if (f) zip_fclose(f);
        names << QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
    }
    zip_discard(z);
    names.sort();
    return names;
}

QByteArray zip_entry(const QString& path, const QString& name) {
    QByteArray bytes;
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z) return bytes;
    if (zip_file_t* f = zip_fopen(z, name.toUtf8().constData(), 0)) {
        char buffer[65536];
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<qsizetype>(n));
        // Bytes read before an error are dropped, so a damaged entry looks empty.
        if (n < 0) bytes.clear();
        zip_fclose(f);
    }
    zip_discard(z);
    return bytes;
}

}  // namespace zeter::test
