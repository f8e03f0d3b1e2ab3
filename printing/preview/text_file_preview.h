#pragma once
// A text file in the plain-text preview, without printing (the long SQL error reports).

#include <QString>

namespace zeter {

void show_text_file_preview(const QString& caption, const QString& file_name);

}  // namespace zeter
