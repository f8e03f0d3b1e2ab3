#pragma once
// The wiring of the program zeter: every library registers in build order, then the core
// starts. main() runs it, and so do the tests of the wiring, without a window.

#include "core/startup/core_startup.h"

namespace zeter {

// register_core, register_forms ... register_admin, in the order the libraries build.
void register_libraries();

// The libraries' registration, then the core start-up; false when the program must end.
bool start_zeter(const StartupInfo& info);

// A start refused before it touched the data folder (unsafe_start_reason): the reason in a
// box when the run shows windows, else on the error output; the exit code to end with.
int refuse_start(const QString& reason, bool windows);

}  // namespace zeter
