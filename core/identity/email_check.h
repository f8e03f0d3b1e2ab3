#pragma once
// The e-mail address check shared by the suite's programs.

#include <QString>

namespace zeter {

// True when the text is one address (name, "@", domain with a dot), or empty with
// allow_empty.
bool is_valid_email(const QString& text, bool allow_empty = true);

}  // namespace zeter
