#pragma once
// Names of temporary tables in the default database.

#include <QString>

namespace zeter {

// "Q" + a unique name (random_unique_name); a table of that name in the default
// database is dropped first.
QString temp_table_name();

}  // namespace zeter
