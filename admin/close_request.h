#pragma once
// A request to close from outside (SIGTERM, which the updater sends before it replaces
// the program) reaches the event loop through a self-pipe: the signal handler only
// writes one byte, and the loop then runs the given close path, so the program never
// ends in the middle of a write.

#include <functional>

namespace zeter {

// Installs the handler for SIGTERM; each request runs on_request on the event loop of the
// calling thread. Calling it again replaces the close path. False when the pipe could
// not be made (the signal then keeps its default action).
bool install_close_request(std::function<void()> on_request);

}  // namespace zeter
