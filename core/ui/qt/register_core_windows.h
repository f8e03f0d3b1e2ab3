#pragma once
// The window library's registration: the Qt dialogs and progress window as the user
// interaction of a program with a screen. Batch runs and tests keep the text log or
// install their recorder.

namespace zeter {

void register_core_windows();

}  // namespace zeter
