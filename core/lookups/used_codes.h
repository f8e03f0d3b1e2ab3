#pragma once
// The used-codes search: every code of a code list that another table refers to (by the
// relations of RELACIJE) is collected into a new table (one column SIFRA, indexed), which
// the caller owns and drops when done.

#include <QString>
#include <QStringList>

namespace zeter {

// The name of the result table, or empty when the search found nothing to search, was
// cancelled or failed (then no result table is left). excluded_tables are referencing
// tables to skip; leave_out_dollar1 skips the relations marked "$1".
QString used_codes_search(const QString& code_list, const QString& code_field = QStringLiteral("SIFRA"),
                          const QStringList& excluded_tables = {}, const QString& database_name = {},
                          bool show_progress = true, bool leave_out_dollar1 = false);
QString collect_used_codes(const QString& code_list, const QString& code_field = QStringLiteral("SIFRA"),
                           const QString& database_name = {});

}  // namespace zeter
