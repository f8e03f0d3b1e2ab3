#pragma once
// How long a statement of an unattended run waits for a lock that another workstation
// holds before it fails: the setting "SQL" / "PaketnoCakanjeNaZaklep" in seconds.

namespace zeter {

constexpr int kDefaultBatchLockWaitSeconds = 600;

// The setting; a missing, zero or negative value gives the default.
int batch_lock_wait_seconds();

}  // namespace zeter
