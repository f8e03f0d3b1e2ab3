#pragma once
// The core library's registration, the first the program runs: it fills the core's own
// registration points; libraries built later fill the rest in theirs.

namespace zeter {

void register_core();

}  // namespace zeter
