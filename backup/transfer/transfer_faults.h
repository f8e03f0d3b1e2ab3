#pragma once
// Named points of the transfers where a test makes the next step fail, as a full disk or
// a lost connection would, to prove that a failure half-way loses nothing.

#include <QString>

#include <functional>

namespace zeter {

// Told the point's name; true makes the step there fail.
using TransferFaultHook = std::function<bool(const QString& point)>;
void set_transfer_fault_hook(TransferFaultHook hook);

// False unless a hook is set and fails this point.
bool transfer_fault(const QString& point);

}  // namespace zeter
