#pragma once
// The core library's registration, the first the program runs: it fills the core's own
// registration points; the window, transfer and PDF libraries over core and the libraries
// built later fill the rest in theirs.

namespace zeter {

void register_core();

}  // namespace zeter
