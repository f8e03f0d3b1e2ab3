#include "admin/register_admin.h"

namespace zeter {

void register_admin() {}

}  // namespace zeter
