#pragma once
// Literals spliced into SQL text. User values reach SQL only through these or through
// parameters.

#include <QString>

namespace zeter {

// 'text' with every apostrophe doubled; an empty text becomes ' '. A text that already
// is a complete literal is returned as it stands.
QString sql_quote(const QString& text);

}  // namespace zeter
