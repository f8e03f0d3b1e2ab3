/*
 * Sets the global company and program state for a start in a given folder.
 */
#include "testsupport/program_start/company_folder_start.h"

#include "admin/program_globals.h"
#include "core/state/company_state.h"

#include <QDir>

namespace zeter::test {

bool start_in_company_folder(const QString& folder, const CompanyFolderStart& how) {
    // Comes before the assignments, which fill in the state afresh.
    reset_company_state();
    installation_folder() = folder;
    current_company().exe_dir = folder;
    if (!how.program.isEmpty()) current_company().RegKeyName = current_company().ime_programa = how.program;
    program_globals().arguments = {};
    if (!how.program_folder.isEmpty()) program_globals().program_folder = how.program_folder;
    // Without working_folder the result is true; with it, the move affects the whole process.
    return !how.working_folder || QDir::setCurrent(folder);
}

}  // namespace zeter::test
