#pragma once
// Fills the registration points of the automatic archive: the Arhiv command words, the
// archive schedule of the tray, and the main form's archive and restore commands.

namespace zeter {

void register_auto_archive();

}  // namespace zeter
