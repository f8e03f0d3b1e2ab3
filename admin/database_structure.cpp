#include "admin/database_structure.h"

#include "core/server/server_info.h"

#include <QFile>

namespace zeter {

namespace {

// The header page: page type 1 at offset 0, the page size at 16, the structure's major
// number (with the Firebird flag 0x8000) at 18; its minor number at 62 up to structure
// 11, at 64 from 12 on. Little-endian, as the files of x86 servers are.
constexpr int kHeaderBytes = 66;
constexpr quint16 kFirebirdFlag = 0x8000;

quint16 word_at(const QByteArray& page, int offset) {
    return quint16(quint8(page[offset])) | quint16(quint16(quint8(page[offset + 1])) << 8);
}

}  // namespace

DatabaseStructure read_database_structure(const QString& file) {
    DatabaseStructure s;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return s;
    const QByteArray page = f.read(kHeaderBytes);
    if (page.size() < kHeaderBytes) return s;
    s.readable = true;
    const quint16 page_size = word_at(page, 16);
    const quint16 version = word_at(page, 18);
    const bool page_size_ok = page_size >= 1024 && page_size <= 32768 && (page_size & (page_size - 1)) == 0;
    if (page[0] != 1 || !page_size_ok || !(version & kFirebirdFlag)) return s;
    s.firebird = true;
    s.major = version & ~kFirebirdFlag;
    s.minor = word_at(page, s.major >= 12 ? 64 : 62);
    return s;
}

QString database_structure_name(const DatabaseStructure& structure) {
    TPodatkiIBInfo info;
    info.major_version = structure.major;
    info.minor_version = structure.minor;
    return server_version_text(info, false, false);
}

}  // namespace zeter
