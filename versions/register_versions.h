#pragma once
// The versions library's registration, called by the program in build order: the main
// form's F3 command and the copy of new versions from a folder, and the command line's
// unattended version change.

namespace zeter {

void register_versions();

}  // namespace zeter
