/*
 * Holds one process-wide hook in a function-local static, built at first use, which setter and
 * query share.
 */
#include "backup/transfer/transfer_faults.h"

namespace zeter {

namespace {

TransferFaultHook& hook() {
    static TransferFaultHook h;
    return h;
}

}  // namespace

void set_transfer_fault_hook(TransferFaultHook h) { hook() = std::move(h); }

bool transfer_fault(const QString& point) { return hook() && hook()(point); }

}  // namespace zeter
