#include "versions/register_versions.h"

#include "admin/batch_operations.h"
#include "admin/main_form.h"
#include "admin/register/register_commands.h"
#include "versions/version_commands.h"

namespace zeter {

void register_versions() {
    main_form_operations().version_change_internet = [](Tform_zeti_v2& form) {
        versions::OpenVersionChangeOverInternet(&form);
    };
    main_form_operations().new_program_versions = [](Tform_zeti_v2& form) { versions::CopyNewVersionFromFolder(&form); };
    batch_operations().version_change = [](const QString& program, const QString& parameters) {
        return versions::unattended_version_change(program, parameters);
    };
}

}  // namespace zeter
