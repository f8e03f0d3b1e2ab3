/*
 * Makes a random table name and clears away a table already using it, so the caller can create its
 * own.
 */
#include "core/sql/temp_table_name.h"

#include "core/files/unique_names.h"

#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"

namespace zeter {

QString temp_table_name() {
    const QString name = QLatin1Char('Q') + random_unique_name();
    if (table_exists(name)) execute_sql(QStringLiteral("DROP TABLE ") + name, true, {}, -1);
    return name;
}

}  // namespace zeter
