#pragma once
// Fills the points of the old-server archive and restore: the word ArhResFb4, the main
// form's "Arhiv-Restore vseh (Embedded / FB-4)" and the restore of every company after a
// companies database of Firebird 2.x was made anew.

namespace zeter {

void register_old_server();

}  // namespace zeter
