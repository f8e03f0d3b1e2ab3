/*
 * Sends the export and print calls to whatever functions the shared hooks hold at that moment, and
 * enrols both points so that the registry can ask whether they are filled.
 */
#include "schema/browse/dataset_output.h"

#include "core/registration/registration_points.h"
#include "core/ui/messages.h"

namespace zeter {

// A function-local static is built on first use, so start-up code in other files can fill it
// whatever the order of their initialisers.
DatasetOutputHooks& dataset_output_hooks() {
    static DatasetOutputHooks hooks;
    return hooks;
}

namespace {
// Filling this array enrols the points; each lambda tests its hook when asked, not now.
const bool g_dataset_output_hooks_enrolled[] = {
    enrol_registration_point("dataset_output.export", [] { return bool(dataset_output_hooks().export_dataset_dialog); }),
    enrol_registration_point("dataset_output.print", [] { return bool(dataset_output_hooks().print_dataset_fields); }),
};
}  // namespace

bool dataset_output_hooks_enrolled() { return g_dataset_output_hooks_enrolled[0]; }

void export_dataset_dialog(db::Dataset& dataset) {
    if (!dataset_output_hooks().export_dataset_dialog) {
        show_error(point_unavailable("dataset_output.export"));
        return;
    }
    dataset_output_hooks().export_dataset_dialog(dataset);
}

void print_dataset_fields(db::Dataset& dataset, const QString& title) {
    if (!dataset_output_hooks().print_dataset_fields) {
        show_error(point_unavailable("dataset_output.print"));
        return;
    }
    dataset_output_hooks().print_dataset_fields(dataset, title);
}

}  // namespace zeter
