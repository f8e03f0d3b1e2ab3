#pragma once
// The window library's registration: the Qt dialogs and progress window as the user
// interaction of a program with a screen. Batch runs and tests keep the text log or
// install their recorder.

namespace zeter {

void register_core_windows();
// QDesktopServices as the opener of files and addresses under a GUI application (part of
// register_core_windows; the test main installs it alone).
void register_desktop_opener();

}  // namespace zeter
