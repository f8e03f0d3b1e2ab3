#pragma once
// Change detection of rows sent to web services: a CRC-32 over chosen fields of every row.

#include <QStringList>

#include <cstdint>

namespace zeter::db {
class Dataset;
}

namespace zeter {

// CRC-32 update with the table of the reflected polynomial 0xEDB88320, without the usual
// initial and final inversion.
std::uint32_t crc32_update(std::uint32_t crc, const QByteArray& bytes);

// Per row, the trimmed texts of the fields joined in order, as UTF-16 (low byte first),
// fed through crc32_update starting from 0; rows whose text is empty change nothing.
// Throws std::invalid_argument for a field the dataset lacks. Rows are read from the
// first; the cursor goes back to where it was.
std::uint32_t dataset_crc32(db::Dataset& dataset, const QStringList& field_names);

}  // namespace zeter
