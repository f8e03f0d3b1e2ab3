#include "einvoice/register_einvoice.h"

namespace zeter {

void register_einvoice() {}

}  // namespace zeter
