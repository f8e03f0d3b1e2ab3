#pragma once
// The next free integer code of a table, within an optional range and condition.
#include <QString>

namespace zeter::invoicing {

// The largest code of `field` (empty: "SIFRA") in `table` at or above `lower_bound` and
// below (`upper_operator` "<") or up to ("<=") `upper_value` (a zero bound adds no
// condition), plus one; with none found, `lower_bound` (at least 1). `condition` is SQL
// text of the calling code added after the range; when no range condition was added, a
// leading " AND" or " OR" becomes " WHERE". 0 after an error box (a table or field that
// does not exist, an operator other than "<" or "<="). The first-gap search is not
// offered: `first_gap` is ignored.
int next_free_code(const QString& table, int upper_value, int lower_bound, bool first_gap, const QString& field,
                   const QString& connection_name, const QString& condition, const QString& upper_operator);

}  // namespace zeter::invoicing
