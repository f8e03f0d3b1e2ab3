#pragma once
// A request to close from outside (SIGTERM, which the updater sends before it replaces
// the program) reaches the event loop through a self-pipe: the signal handler only
// writes one byte, and the loop then runs the close path, so the program never ends in
// the middle of a write. While a progress window is open its work runs on, to its end or,
// where it offers a cancel, only to its next step (a confirmed cancel). Modal windows, also
// those over a progress window (boxes, dialogs, file dialogs), are closed as Esc closes them, the top one first, each
// loop returning to the code that opened it; windows that ask before closing close without
// saving (forms/base/modal_wait.h); one that does not close within a bound ends every
// event loop instead, and with them every modal wait (the bound runs from the request,
// whatever is open). The close path runs once the program is back in its main
// loop; the request waits while there is no close path yet (the start-up's work).

#include <functional>

namespace zeter {

// Installs the handler for SIGTERM and, once the application exists, its notifier on the
// calling thread's event loop; call it again after making the application. False when
// the pipe or the handler could not be made (the signal then keeps its default action).
bool install_close_request();

// The close path a request runs; an empty one holds requests back. A request that came
// while it was empty is delivered from the event loop once a path is set.
void set_close_path(std::function<void()> on_request);

// True while a request has come and has not been delivered yet.
bool close_request_pending();

// True once the signal has come, whether or not the event loop has seen it: for a thread
// beside a run whose own thread may be blocked.
bool close_signal_received();

}  // namespace zeter
