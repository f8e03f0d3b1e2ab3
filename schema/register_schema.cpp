#include "schema/register_schema.h"

#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "schema/accounts/account_code_change.h"
#include "schema/browse/dataset_output.h"
#include "schema/code_change_hooks.h"

namespace zeter {

void register_schema() {
    (void)code_change_hooks_enrolled();
    (void)dataset_output_hooks_enrolled();
    code_change_hooks().change_ledger_account = account_code_change;
    // The program shows the message and ends once the current work is finished.
    set_definition_error_handler([](const QStringList& lines) { show_fatal_error(lines); });
}

}  // namespace zeter
