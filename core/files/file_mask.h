#pragma once
// File masks with "*" and "?" as the suite writes them: case-insensitive, and "*.*"
// matches a name without a dot too.

#include <QString>

namespace zeter {

bool has_wildcards(const QString& mask);
// An empty mask matches everything.
bool matches_file_mask(const QString& file_name, const QString& mask);

}  // namespace zeter
