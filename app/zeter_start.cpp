#include "app/zeter_start.h"

#include "admin/register_admin.h"
#include "core/startup/register_core.h"
#include "einvoice/register_einvoice.h"
#include "forms/register_forms.h"
#include "paramdialog/register_paramdialog.h"

namespace zeter {

void register_libraries() {
    register_core();
    register_forms();
    register_paramdialog();
    register_admin();
    register_einvoice();
}

bool start_zeter(const StartupInfo& info) {
    register_libraries();
    return core_startup(info);
}

}  // namespace zeter
