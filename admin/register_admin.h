#pragma once
// The administration library's registration, called by the program in build order. The
// main form, the company register and the batch modes come here; until they do it fills
// no registration point.

namespace zeter {

void register_admin();

}  // namespace zeter
