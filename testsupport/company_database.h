#pragma once
// The current company on a temporary database for a scope: the company state starts
// afresh, the company's folder is the database's, and `defs`, naming the database's
// connection, are the table definitions. Afterwards the definitions are cleared and the
// company state is reset again.

#include "core/state/table_definitions.h"

namespace zeter::test {

class TempDatabase;

class CompanyDatabaseGuard {
public:
    CompanyDatabaseGuard(const TempDatabase& db, TDatoteke& defs);
    ~CompanyDatabaseGuard();
    CompanyDatabaseGuard(const CompanyDatabaseGuard&) = delete;
    CompanyDatabaseGuard& operator=(const CompanyDatabaseGuard&) = delete;
};

}  // namespace zeter::test
