/*
 * Keeps one process-wide list of demo row writers, one entry per name, and enrols a registration
 * point whose check passes once the list holds something.
 */
#include "schema/companies/demo_library_rows.h"

#include "core/registration/registration_points.h"

#include <algorithm>

namespace zeter {

namespace {

// Built on first use, so registering during static initialisation works whatever the order of the
// units.
std::vector<DemoRowsWriter>& writers() {
    static std::vector<DemoRowsWriter> list;
    return list;
}

[[maybe_unused]] const bool g_enrolled =
    enrol_registration_point("demo_data.library_rows", [] { return !writers().empty(); });

}  // namespace

void register_demo_rows_writer(DemoRowsWriter writer) {
    std::vector<DemoRowsWriter>& list = writers();
    const auto same = std::find_if(list.begin(), list.end(), [&](const DemoRowsWriter& w) { return w.name == writer.name; });
    // Replacing in place keeps the writer's position.
    if (same != list.end())
        *same = std::move(writer);
    else
        list.push_back(std::move(writer));
}

const std::vector<DemoRowsWriter>& demo_rows_writers() { return writers(); }

void clear_demo_rows_writers() { writers().clear(); }

}  // namespace zeter
