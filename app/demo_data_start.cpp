/*
 * Runs two registrations in fixed order: the schema before the grid rows.
 */
#include "app/demo_data_start.h"

#include "grids/demo_rows/demo_grid_settings.h"
#include "schema/register_schema.h"

namespace zeter {

void register_demo_data_libraries() {
    register_schema();
    grids::register_demo_grid_rows();
}

}  // namespace zeter
