/*
 * Reduces chosen columns of a dataset to one number that can be compared with an earlier one. The
 * running value passes from row to row, so row order and field order both count. The dataset's own
 * cursor is moved during the walk and put back at the end.
 */
#include "core/crypto/dataset_crc.h"

#include "core/db/dataset.h"

#include <array>
#include <stdexcept>

namespace zeter {

std::uint32_t crc32_update(std::uint32_t crc, const QByteArray& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Entry 128 shifts right seven times to 1, and the eighth step then gives 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (char ch : bytes) crc = table[(crc ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint32_t dataset_crc32(db::Dataset& dataset, const QStringList& field_names) {
    std::vector<int> columns;
    for (const QString& name : field_names) {
        const int i = dataset.field_index(name);
        // Names are resolved before the cursor moves, so an unknown field leaves the dataset where
        // it was.
        if (i < 0) throw std::invalid_argument("dataset_crc32: no field " + name.toStdString());
        columns.push_back(i);
    }
    const int saved = dataset.position();
    std::uint32_t crc = 0;
    for (dataset.first(); !dataset.eof(); dataset.next()) {
        QString joined;
        for (int c : columns) joined += dataset.field(c).as_string().trimmed();
        if (joined.isEmpty()) continue;
        QByteArray utf16;
        utf16.reserve(joined.size() * 2);
        for (QChar ch : joined) {
            // U+010C goes in as 0C 01, whatever the byte order of the machine.
            utf16.append(static_cast<char>(ch.unicode() & 0xFF));
            utf16.append(static_cast<char>(ch.unicode() >> 8));
        }
        crc = crc32_update(crc, utf16);
    }
    if (saved >= 0) dataset.move_to(saved);
    return crc;
}

}  // namespace zeter
