/*
 * Holds the one set of information service hooks that the program shares, and enrols two
 * registration points that tell whether each hook is filled.
 */
#include "core/partners/information_service.h"

#include "core/registration/registration_points.h"

namespace zeter {

namespace {
// Built on first use, so it is ready even for callers that run during static initialisation.
InformationServiceHooks& hooks() {
    static InformationServiceHooks h;
    return h;
}

// The check reads the hook when it is called, so a client installed after enrolment counts.
[[maybe_unused]] const bool g_client_enrolled = enrol_registration_point(
    "information_service.create_client", [] { return static_cast<bool>(hooks().create_client); });
[[maybe_unused]] const bool g_settings_enrolled = enrol_registration_point(
    "information_service.edit_kso_access_settings", [] { return static_cast<bool>(hooks().edit_kso_access_settings); });
}  // namespace

InformationServiceHooks set_information_service(InformationServiceHooks h) {
    InformationServiceHooks previous = std::move(hooks());
    hooks() = std::move(h);
    return previous;
}

const InformationServiceHooks& information_service() { return hooks(); }

}  // namespace zeter
