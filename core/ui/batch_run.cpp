/*
 * Keeps failure as one process-wide atomic flag, settable from different threads, that stays set
 * until the reset; the exit code follows from it.
 */
#include "core/ui/batch_run.h"

#include "core/ui/user_interaction.h"

#include <atomic>

namespace zeter {

namespace {
std::atomic<bool> g_batch_failed{false};
}

bool is_batch_run() { return batch_user_interaction_in_use(); }

void note_batch_failure() { g_batch_failed = true; }

bool batch_run_failed() { return g_batch_failed; }

int batch_exit_code() { return g_batch_failed ? 1 : 0; }

void reset_batch_run_outcome() { g_batch_failed = false; }

}  // namespace zeter
