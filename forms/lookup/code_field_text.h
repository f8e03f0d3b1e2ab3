#pragma once
// The text a code field shows while it is not being edited: "(" + code + ") " + name, or
// nothing while no code is chosen (an empty code, or 0 in a list of integer codes). A code
// that is set but names no record keeps its name "???".

#include <QString>

namespace zeter {

bool is_unchosen_code(const QString& code, bool integer_codes);
QString shown_code_text(const QString& code, const QString& name, bool integer_codes);

}  // namespace zeter
