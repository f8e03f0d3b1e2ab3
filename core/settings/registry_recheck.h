#pragma once
// How reads of the registry (registry_store.h) follow the file: they answer from a copy
// kept in the process and trust it for kRegistryRecheckMs; after that a stat() of the
// file (device, inode, size, change and modification times in nanoseconds) tells
// whether it must be read again. A file changed less than two seconds before it was
// read is read again at the next look all the same (coarse time stamps can hide a
// same-size rewrite). A change by another process is so seen within a second, this
// process's own changes at once.

#include <QtGlobal>

namespace zeter {

constexpr qint64 kRegistryRecheckMs = 250;

// The monotonic milliseconds the interval is measured in (the steady clock); nullptr
// puts it back. Returns the previous source.
using RegistryTicks = qint64 (*)();
RegistryTicks set_registry_ticks(RegistryTicks ticks);

// Changes whenever reads may give other values than before (the file read anew, a
// change written, another file named): a reader may keep what it derived until then.
quint64 registry_generation();

// Changes whenever registry_generation() did and when a look at the file is asked for,
// without looking at the file or the environment itself (cheap): a reader that keeps
// what it derived asks registry_generation() again when this moved, or after its own
// interval for changes by another process or another file named.
quint64 registry_known_changes();

// The next read looks at the file again (after it was written outside this store, or
// after another file was named).
void registry_check_file_now();

}  // namespace zeter
