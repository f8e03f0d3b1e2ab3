#pragma once
// Waiting for a child program of a test to end. The bound only catches a child that hangs:
// it is far above what any child takes on a loaded machine with two cores, so that no
// test decides by how fast the machine is.

#include <chrono>

class QProcess;

namespace zeter::test {

inline constexpr std::chrono::minutes kChildEndBound{10};

// Waits until the started child has ended; true then. False when it had not ended
// within the bound: it is killed and reaped first.
bool wait_for_child_end(QProcess& child, std::chrono::milliseconds bound = kChildEndBound);

}  // namespace zeter::test
