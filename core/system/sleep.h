#pragma once
// Suspending the calling thread.

namespace zeter {

// Blocks only the calling thread; no events are processed meanwhile.
void sleep_ms(int milliseconds);

}  // namespace zeter
