#pragma once
// A free name for an output file that replaces an older one.

#include <QString>

namespace zeter {

// An existing file is deleted; when it is in use, name(1).ext to name(20).ext are tried
// the same way and the first free one taken. False, the name unchanged, when all are in use.
bool free_output_name(QString& name);

}  // namespace zeter
