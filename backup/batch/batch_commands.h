#pragma once
// The main form's commands of the batch reindex, archive and restore: the dialog of the
// mode, the run over the companies of the form's register and the log at the end.

#include "backup/batch/batch_mode.h"

#include <QString>

namespace zeter {

class Tform_zeti_v2;

// kinds: the database letters that set the dialog's defaults (empty: the mode's own).
// True when the run went through without an error (false also when it was not started).
bool reindex_archive_restore_companies(Tform_zeti_v2& form, BatchMode mode, const QString& kinds = {});

// Shows a batch log in the log viewer.
void show_batch_log(const QString& path);

}  // namespace zeter
