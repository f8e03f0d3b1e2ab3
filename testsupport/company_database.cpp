/*
 * Sets up the company state for a scope: reset, then folder, then definitions; teardown drops the
 * pointer to the caller's `defs` before resetting, so `defs` must outlive the guard.
 */
#include "testsupport/company_database.h"

#include "core/state/company_state.h"
#include "testsupport/temp_database.h"

namespace zeter::test {

CompanyDatabaseGuard::CompanyDatabaseGuard(const TempDatabase& db, TDatoteke& defs) {
    reset_company_state();
    current_company().direktorij = db.folder() + "/";
    defs.ime_baze = db.connection_name();
    set_table_definitions(&defs);
}

CompanyDatabaseGuard::~CompanyDatabaseGuard() {
    set_table_definitions(nullptr);
    reset_company_state();
}

}  // namespace zeter::test
