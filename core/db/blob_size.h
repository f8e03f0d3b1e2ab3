#pragma once
// The size of a BLOB field's content as the forms show it.

#include <QtGlobal>

namespace zeter::db {
class Field;
}

namespace zeter {

// Size of the field's content in kilobytes, rounded half to even; 0 for no field.
qint64 blob_size_kb(const db::Field* field);

}  // namespace zeter
