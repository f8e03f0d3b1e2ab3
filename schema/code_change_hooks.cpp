/*
 * Keeps the single set of follow-up functions that the rest of the program fills and calls, and
 * gives the registration points a test for each enrolled one that tells whether it is filled.
 */
#include "schema/code_change_hooks.h"

#include "core/registration/registration_points.h"

namespace zeter {

// Built on first call, so other translation units can fill hooks during static initialisation in
// whatever order they start.
CodeChangeHooks& code_change_hooks() {
    static CodeChangeHooks hooks;
    return hooks;
}

namespace {
// Each lambda looks at its hook when it is called, so one assigned after this table is built still
// counts as present.
const bool g_code_change_hooks_enrolled[] = {
    enrol_registration_point("code_change.cloud", [] { return bool(code_change_hooks().cloud_change_code); }),
    enrol_registration_point("code_change.cloud_delete", [] { return bool(code_change_hooks().cloud_delete_partner); }),
    enrol_registration_point("code_change.document_links",
                             [] { return bool(code_change_hooks().change_document_link_number); }),
    enrol_registration_point("code_change.document_text_links",
                             [] { return bool(code_change_hooks().change_document_link_text_number); }),
    enrol_registration_point("code_change.scan_mail_number",
                             [] { return bool(code_change_hooks().change_scan_mail_number_field); }),
    enrol_registration_point("code_change.scan_mail_text",
                             [] { return bool(code_change_hooks().change_scan_mail_text_field); }),
    enrol_registration_point("code_change.ledger_account", [] { return bool(code_change_hooks().change_ledger_account); }),
};
}  // namespace

// Keeps the enrolment table referenced.
bool code_change_hooks_enrolled() { return g_code_change_hooks_enrolled[0]; }

}  // namespace zeter
