#include "app/zeter_start.h"

#include "admin/register_admin.h"
#include "backup/register_backup.h"
#include "codelists/register_codelists.h"
#include "core/startup/register_core.h"
#include "einvoice/register_einvoice.h"
#include "forms/register_forms.h"
#include "paramdialog/register_paramdialog.h"
#include "schema/register_schema.h"

namespace zeter {

void register_libraries() {
    register_core();
    register_forms();
    register_paramdialog();
    register_schema();
    register_admin();
    register_backup();
    register_codelists();
    register_einvoice();
}

bool start_zeter(const StartupInfo& info) {
    register_libraries();
    return core_startup(info);
}

}  // namespace zeter
