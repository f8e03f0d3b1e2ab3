/*
 * Holds the program's single set of batch operations and enrols its points, so that each can be
 * asked whether a library has filled it.
 */
#include "admin/batch_operations.h"

#include "core/registration/registration_points.h"

namespace zeter {

BatchOperations& batch_operations() {
    // Made on the first call, so code that fills a point during static initialisation finds it
    // ready, whatever the order of the translation units.
    static BatchOperations operations;
    return operations;
}

namespace {
// Each lambda looks at its point when it is called, not when it is enrolled, so one filled later
// still counts.
[[maybe_unused]] const bool g_batch_operations_enrolled[] = {
    enrol_registration_point("batch.backup_copy", [] { return bool(batch_operations().backup_copy); }),
    enrol_registration_point("batch.auto_archive", [] { return bool(batch_operations().auto_archive); }),
    enrol_registration_point("batch.archive_schedule", [] { return bool(batch_operations().archive_schedule); }),
    enrol_registration_point("batch.embedded_archive_restore",
                             [] { return bool(batch_operations().embedded_archive_restore); }),
    enrol_registration_point("batch.transfer", [] { return bool(batch_operations().transfer); }),
    enrol_registration_point("batch.version_change", [] { return bool(batch_operations().version_change); }),
    enrol_registration_point("batch.rename_databases", [] { return bool(batch_operations().rename_databases); }),
    enrol_registration_point("batch.restore_all_for_new_server",
                             [] { return bool(batch_operations().restore_all_for_new_server); }),
};
}  // namespace

}  // namespace zeter
