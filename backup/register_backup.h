#pragma once
// The backup library's registration, called by the program in build order: it fills the
// command line's backup copy word (K<n>); its other routines are called directly.

namespace zeter {

void register_backup();

}  // namespace zeter
