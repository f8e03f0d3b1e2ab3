/*
 * Wraps one stream in an OLE2 compound file held in memory. The file is a 512-byte header followed
 * by numbered sectors: the stream from sector 0, one directory sector, the FAT and, for large
 * files, the DIFAT. The sector counts are settled first, because the header, directory and tables
 * all refer to positions derived from them. The parts are then built separately and joined in that
 * same order.
 */
#include "printing/sheets/compound_file.h"

#include <QtEndian>

#include <cstring>

namespace zeter {

namespace {

constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr int kSector = 512;
// Sector numbers take 4 bytes, so a table sector holds 128.
constexpr int kPerSector = kSector / 4;
constexpr int kHeaderDifat = 109;

// Overwrites bytes in place and doesn't grow the array, so it must already reach past the offset.
void put16(QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }

void put32(QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// One 128-byte directory entry.
QByteArray directory_entry(const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
    QByteArray e(128, '\0');
    // The name field has 64 bytes: 31 characters and a terminating zero. The length stored at 64
    // is in bytes with the terminator, so "Workbook" gives 18.
    const QString cut = name.left(31);
    for (int i = 0; i < cut.size(); ++i) put16(e, i * 2, cut[i].unicode());
    put16(e, 64, static_cast<quint16>((cut.size() + 1) * 2));
    e[66] = static_cast<char>(type);
    e[67] = 1;  // black
    // No left or right sibling: the stream is the only child of the root.
    put32(e, 68, kFree);
    put32(e, 72, kFree);
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, size);
    return e;
}

}  // namespace

QByteArray compound_file_with_stream(const QString& stream_name, QByteArray stream) {
    // Streams under 4096 bytes belong in the mini stream, which isn't built here. Padding with
    // zeros keeps the stream in ordinary sectors, and the directory states the padded size.
    if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), '\0'));
    const qint64 stream_size = stream.size();
    const qint64 stream_sectors = (stream_size + kSector - 1) / kSector;
    stream.append(QByteArray(stream_sectors * kSector - stream_size, '\0'));

    // Sectors: the stream, one directory sector, the FAT, the DIFAT beyond the header's 109.
    qint64 fat = 1, difat = 0;
    // The FAT also has entries for its own sectors and the DIFAT's, so the counts are repeated
    // until they hold. For 1000 stream sectors the first pass finds 8 FAT sectors and the second,
    // with 1009 sectors in total, confirms 8.
    for (;;) {
        const qint64 total = stream_sectors + 1 + fat + difat;
        const qint64 need_fat = (total + kPerSector - 1) / kPerSector;
        // A DIFAT sector lists 127 FAT sectors and uses its last entry as a link; the division
        // rounds up, so 110 FAT sectors need one.
        const qint64 need_difat =
            need_fat > kHeaderDifat ? (need_fat - kHeaderDifat + kPerSector - 2) / (kPerSector - 1) : 0;
        if (need_fat == fat && need_difat == difat) break;
        fat = need_fat;
        difat = need_difat;
    }
    const quint32 directory_at = static_cast<quint32>(stream_sectors);
    const quint32 fat_at = directory_at + 1;
    const quint32 difat_at = fat_at + static_cast<quint32>(fat);

    QByteArray header(kSector, '\0');
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header.data(), signature, 8);
    put16(header, 24, 0x003E);
    put16(header, 26, 0x0003);
    put16(header, 28, 0xFFFE);
    // Sector sizes are given as powers of two: 9 for 512 bytes, 6 for mini sectors of 64.
    put16(header, 30, 9);
    put16(header, 32, 6);
    put32(header, 44, static_cast<quint32>(fat));
    put32(header, 48, directory_at);
    put32(header, 56, 4096);
    put32(header, 60, kEndOfChain);
    put32(header, 64, 0);
    put32(header, 68, difat ? difat_at : kEndOfChain);
    put32(header, 72, static_cast<quint32>(difat));
    for (int i = 0; i < kHeaderDifat; ++i) put32(header, 76 + i * 4, i < fat ? fat_at + i : kFree);

    QByteArray directory(kSector, '\0');
    directory.replace(0, 128, directory_entry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0));
    directory.replace(128, 128, directory_entry(stream_name, 2, kFree, 0, static_cast<quint32>(stream_size)));
    // A directory sector has four entries of 128 bytes; the two unused ones must still mark their
    // links as empty, since 0 would point to the root.
    for (int i = 2; i < 4; ++i) {
        QByteArray empty(128, '\0');
        put32(empty, 68, kFree);
        put32(empty, 72, kFree);
        put32(empty, 76, kFree);
        directory.replace(i * 128, 128, empty);
    }

    QByteArray fat_bytes(fat * kSector, '\0');
    const qint64 entries = fat * kPerSector;
    // Each entry names the sector that follows. A stream of 8 sectors gives 1 to 7 and an end
    // mark, then the directory's end mark at 8 and the FAT's own mark at 9; the rest stays free.
    for (qint64 i = 0; i < entries; ++i) {
        quint32 v = kFree;
        if (i < stream_sectors)
            v = i + 1 == stream_sectors ? kEndOfChain : static_cast<quint32>(i + 1);
        else if (i == directory_at)
            v = kEndOfChain;
        else if (i >= fat_at && i < difat_at)
            v = kFatSector;
        else if (i >= difat_at && i < difat_at + difat)
            v = kDifatSector;
        put32(fat_bytes, static_cast<int>(i * 4), v);
    }

    QByteArray difat_bytes(difat * kSector, '\0');
    for (qint64 d = 0; d < difat; ++d) {
        for (int k = 0; k < kPerSector - 1; ++k) {
            // Continues after the 109 numbers in the header: the first DIFAT sector starts at FAT
            // sector 109, the second at 236.
            const qint64 index = kHeaderDifat + d * (kPerSector - 1) + k;
            put32(difat_bytes, static_cast<int>(d * kSector + k * 4),
                  index < fat ? fat_at + static_cast<quint32>(index) : kFree);
        }
        put32(difat_bytes, static_cast<int>(d * kSector + (kPerSector - 1) * 4),
              d + 1 < difat ? difat_at + static_cast<quint32>(d + 1) : kEndOfChain);
    }

    QByteArray file;
    file.reserve(header.size() + stream.size() + directory.size() + fat_bytes.size() + difat_bytes.size());
    // This order must match the sector numbers computed above.
    file.append(header).append(stream).append(directory).append(fat_bytes).append(difat_bytes);
    return file;
}

}  // namespace zeter
