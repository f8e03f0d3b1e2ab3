#pragma once
// Names that are put into SQL text unquoted (tables, fields, indexes) must be plain
// identifiers: letters, digits, "_" and "$", starting with a letter, at most 63
// characters; a schema prefix ("MERKO7.ARTIKLI") is allowed where tables are named.

#include <QString>

namespace zeter {

bool is_sql_identifier(const QString& name);
bool is_sql_table_name(const QString& name);  // an identifier, optionally "schema.identifier"

}  // namespace zeter
