#pragma once
// The main form's "Arhiv-Restore vseh (Embedded / FB-4)": the parameter dialog, the run
// over the data folder tree and its log at the end.

namespace zeter {

class Tform_zeti_v2;

void archive_restore_all_old_databases(Tform_zeti_v2& form);

}  // namespace zeter
