#include "backup/register_backup.h"

namespace zeter {

void register_backup() {}

}  // namespace zeter
