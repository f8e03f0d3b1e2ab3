/*
 * Holds the one opener of the multi-select list and passes requests on to it. The opener is looked
 * up at each call, so it can be registered or replaced at run time.
 */
#include "paramdialog/multisif/multi_select_hook.h"

#include "core/registration/registration_points.h"
#include "core/ui/messages.h"

namespace zeter {

namespace {

MultiSelectOpener& opener() {
    // Built on first use, so registering during static initialisation works in whatever order the
    // files start.
    static MultiSelectOpener o;
    return o;
}

const bool enrolled = enrol_registration_point("multi_select_list", [] { return multi_select_available(); });

}  // namespace

MultiSelectOpener set_multi_select_opener(MultiSelectOpener o) {
    (void)enrolled;
    std::swap(opener(), o);
    return o;
}

bool multi_select_available() { return static_cast<bool>(opener()); }

std::optional<QString> open_multi_select(const MultiSelectRequest& request) {
    if (!opener()) {
        show_error(point_unavailable("multi_select_list"));
        return std::nullopt;
    }
    return opener()(request);
}

}  // namespace zeter
