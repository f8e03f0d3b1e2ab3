#pragma once
// Fills the main form's commands and the command-line words of the batch reindex, archive
// and restore, and of the renaming to the FDB extension.

namespace zeter {

void register_batch_archive();

}  // namespace zeter
