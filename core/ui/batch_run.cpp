#include "core/ui/batch_run.h"

#include "core/ui/batch_user_interaction.h"
#include "core/ui/user_interaction.h"

#include <atomic>

namespace zeter {

namespace {
std::atomic<bool> failed{false};
}

bool is_batch_run() { return dynamic_cast<BatchUserInteraction*>(&user_interaction()) != nullptr; }

void note_batch_failure() { failed = true; }

bool batch_run_failed() { return failed; }

int batch_exit_code() { return failed ? 1 : 0; }

void reset_batch_run_outcome() { failed = false; }

}  // namespace zeter
