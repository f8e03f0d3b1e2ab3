#pragma once
// Schema names of an Oracle installation: company 1 lives in the schema MERKO, company
// n in MERKOn. They apply only when the table definitions name Oracle ('O') as their
// server kind. Company 0 means the selected company.

#include <QString>

namespace zeter {

QString oracle_schema(int company = 0);  // empty unless on Oracle
bool connected_as_schema_owner();        // true unless on Oracle and logged in as another user
QString qualified_table_name(const QString& table, int company = 0);
QString strip_schema(const QString& name);  // "MERKO7.ARTIKLI " -> "ARTIKLI"

}  // namespace zeter
