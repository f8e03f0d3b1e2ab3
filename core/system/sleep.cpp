/*
 * Sleeps through the standard library; a zero or negative count returns at once.
 */
#include "core/system/sleep.h"

#include <chrono>
#include <thread>

namespace zeter {

void sleep_ms(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace zeter
