#pragma once
// Unattended runs: whether the program runs without a user (the batch log is its user
// interaction), and the outcome that decides the run's exit code.

namespace zeter {

// True while the user interaction in use is the batch log.
bool is_batch_run();
// A failure after which the run must end with exit code 1.
void note_batch_failure();
bool batch_run_failed();
// 0, or 1 after a noted failure.
int batch_exit_code();
// For tests.
void reset_batch_run_outcome();

}  // namespace zeter
