/*
 * Fills hooks that other parts of the program call, so that the versions library's windows and its
 * unattended change can be reached from the main form, the command line and the information
 * service. The hooks here do their work only once register_versions has run.
 */
#include "versions/register_versions.h"

#include "admin/batch_operations.h"
#include "admin/main_form.h"
#include "admin/register/register_commands.h"
#include "core/partners/information_service.h"
#include "versions/kso_access_settings.h"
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
    // The company-register search's login dialog; the search itself (create_client) has no
    // client in this program.
    InformationServiceHooks hooks = information_service();
    // hooks is a copy of the current set: one member changes, and the others go back as they were.
    hooks.edit_kso_access_settings = [] { versions::edit_kso_access_settings(); };
    set_information_service(std::move(hooks));
}

}  // namespace zeter
