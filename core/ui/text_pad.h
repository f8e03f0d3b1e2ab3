#pragma once
// Padding of texts to a minimum length.

#include <QString>

namespace zeter {

// The text followed by blanks up to length; a longer text is returned unchanged.
QString pad_right(const QString& text, int length);

}  // namespace zeter
