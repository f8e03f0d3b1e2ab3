/*
 * Measures a field by reading its whole content; 512 bytes give 0 KB, 1536 give 2 and 2560 also 2.
 */
#include "core/db/blob_size.h"

#include "core/db/dataset.h"

#include <cmath>

namespace zeter {

qint64 blob_size_kb(const db::Field* field) {
    if (!field || !field->exists() || field->is_null()) return 0;
    const qsizetype bytes = field->as_bytes().size();
    if (bytes == 0) return 0;
    return static_cast<qint64>(std::nearbyint(static_cast<double>(bytes) / 1024.0));
}

}  // namespace zeter
