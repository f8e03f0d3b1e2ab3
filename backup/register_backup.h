#pragma once
// The backup library's registration, called by the program in build order. The library
// fills no registration point yet: its routines are called directly by the layers above.

namespace zeter {

void register_backup();

}  // namespace zeter
