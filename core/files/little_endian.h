#pragma once
// Little-endian fields of ZIP headers, appended to a byte buffer.

#include <QByteArray>

#include <cstdint>

namespace zeter::zipdetail {

inline void put16(QByteArray& b, unsigned v) {
    b += char(v & 0xff);
    b += char((v >> 8) & 0xff);
}
inline void put32(QByteArray& b, unsigned long v) {
    put16(b, unsigned(v & 0xffff));
    put16(b, unsigned((v >> 16) & 0xffff));
}
inline void put64(QByteArray& b, std::uint64_t v) {
    put32(b, static_cast<unsigned long>(v & 0xffffffffu));
    put32(b, static_cast<unsigned long>(v >> 32));
}

}  // namespace zeter::zipdetail
