#pragma once
// Watching child processes of a test through /proc, and waiting for a state with a bound.

#include <sys/types.h>

#include <QByteArray>
#include <chrono>
#include <thread>

namespace zeter::test {

// The child of parent named comm, 0 when there is none.
pid_t child_named(pid_t parent, const QByteArray& comm);

// Gone, or a zombie: it runs no more.
bool process_ended(pid_t pid);

// Waits (polling, up to bound) until done() holds; false when the bound passed first.
template <typename Done>
bool wait_until(Done done, std::chrono::seconds bound = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace zeter::test
