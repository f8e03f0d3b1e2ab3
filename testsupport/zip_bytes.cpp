/*
 * Builds a ZIP archive in memory, field by field, from a list of members. Each pass of the loop
 * appends a local header and the data to the archive and a matching record to a separate central
 * directory, which is added after the last member, followed by the end record. Offsets are simply
 * the archive's size at the moment a part begins, so nothing may be put in front of it later
 * without shifting them.
 */
#include "testsupport/zip_bytes.h"

#include <zlib.h>

#include <sys/stat.h>

namespace zeter::test {

namespace {

// ZIP stores numbers with the low byte first, so put32 of 0x04034b50 gives the bytes 50 4b 03 04,
// which begin with "PK".
void put16(QByteArray& b, unsigned v) {
    b += char(v & 0xff);
    b += char((v >> 8) & 0xff);
}
void put32(QByteArray& b, unsigned long v) {
    put16(b, unsigned(v & 0xffff));
    put16(b, unsigned((v >> 16) & 0xffff));
}

QByteArray raw_deflate(const QByteArray& data) {
    z_stream z{};
    // The negative window size, -15, asks zlib for a bare deflate stream without its own header
    // and checksum, as ZIP expects. The buffer of deflateBound size lets one deflate call with
    // Z_FINISH complete it.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

}  // namespace

QByteArray zip_bytes(const std::vector<ZipBytesMember>& members) {
    QByteArray archive, central;
    for (const ZipBytesMember& m : members) {
        const QByteArray name = m.name.toUtf8();
        const QByteArray packed = m.deflate ? raw_deflate(m.data) : m.data;
        // The checksum covers the data before compression.
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(m.data.constData()), uInt(m.data.size()));
        const unsigned flags = m.descriptor ? 8 : 0;
        const unsigned method = m.deflate ? 8 : 0;
        const unsigned long offset = static_cast<unsigned long>(archive.size());
        put32(archive, 0x04034b50);
        put16(archive, 20);
        put16(archive, flags);
        put16(archive, method);
        put32(archive, 0);  // time and date
        // With a descriptor the local header holds zeros and the real values follow the data; the
        // central record has them in both cases.
        put32(archive, m.descriptor ? 0 : crc);
        put32(archive, m.descriptor ? 0 : static_cast<unsigned long>(packed.size()));
        put32(archive, m.descriptor ? 0 : static_cast<unsigned long>(m.data.size()));
        put16(archive, unsigned(name.size()));
        put16(archive, 0);
        archive += name;
        archive += packed;
        if (m.descriptor) {
            put32(archive, 0x08074b50);
            put32(archive, crc);
            put32(archive, static_cast<unsigned long>(packed.size()));
            put32(archive, static_cast<unsigned long>(m.data.size()));
        }
        put32(central, 0x02014b50);
        put16(central, 3 << 8 | 20);  // made on Unix
        put16(central, 20);
        put16(central, flags);
        put16(central, method);
        put32(central, 0);
        put32(central, crc);
        put32(central, static_cast<unsigned long>(packed.size()));
        put32(central, static_cast<unsigned long>(m.data.size()));
        put16(central, unsigned(name.size()));
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        // The upper 16 bits hold the Unix mode: a link's 0120777 is 0xA1FF, giving 0xA1FF0000. The
        // 3 in the "made by" field above tells readers to take it so.
        put32(central, (unsigned long)((m.unix_link ? S_IFLNK | 0777 : S_IFREG | 0644)) << 16);
        put32(central, offset);
        central += name;
    }
    const unsigned long central_offset = static_cast<unsigned long>(archive.size());
    archive += central;
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    // Both counts are 16 bits wide, so the list must stay below 65536 members.
    put16(archive, unsigned(members.size()));
    put16(archive, unsigned(members.size()));
    put32(archive, static_cast<unsigned long>(central.size()));
    put32(archive, central_offset);
    put16(archive, 0);
    return archive;
}

}  // namespace zeter::test
