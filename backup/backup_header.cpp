/*
 * Judges a backup file by its first seven bytes at most, so a damaged or cut file with an intact
 * header still passes.
 */
#include "backup/backup_header.h"

#include <QFile>

namespace zeter {

namespace {

QByteArray first_bytes(const QString& path, int n) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(n);
}

}  // namespace

std::optional<int> backup_format_number(const QString& path) {
    const QByteArray b = first_bytes(path, 7);
    if (b.size() < 7 || b[0] != 0 || b[1] != 2 || b[2] != 4) return std::nullopt;
    const auto u = [&b](int i) { return static_cast<unsigned int>(static_cast<unsigned char>(b[i])); };
    // Bytes 10, 0, 0, 0 give 10; without the unsigned char cast a byte above 127 would turn
    // negative and spoil the higher bits.
    const unsigned int v = u(3) | (u(4) << 8) | (u(5) << 16) | (u(6) << 24);
    if (v == 0 || v > 0xFFFF) return std::nullopt;
    return static_cast<int>(v);
}

bool is_new_format_backup(const QString& path) {
    const QByteArray b = first_bytes(path, 5);
    return b.size() == 5 && b[0] == 0 && b[1] == 2 && b[2] == 4 && static_cast<unsigned char>(b[3]) >= 9 && b[4] == 0;
}

}  // namespace zeter
