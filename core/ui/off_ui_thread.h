#pragma once
// Long computations of the UI thread (page images rendered, scans compressed) run on a
// thread of their own while the UI thread goes on with its events: timers fire, windows
// repaint and the progress window's buttons answer.

#include <functional>

namespace zeter {

// Runs work on a new thread and returns when it has ended, handling this thread's events
// meanwhile; tick, when given, runs on this thread about every 50 ms (progress shown).
// Work must touch no widget, message box or progress window. Off the application's
// thread (or without an application) work runs here at once. An exception of work is
// thrown again here.
void run_off_ui_thread(const std::function<void()>& work, const std::function<void()>& tick = {});

}  // namespace zeter
