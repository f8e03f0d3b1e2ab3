#pragma once
// The system's error numbers in the program's words: a box or a log line of ours never
// ends in the C library's English ("No such file or directory").

#include <QString>

namespace zeter {

// A short Slovenian text for an errno value, without a full stop; a number we do not
// name gives "sistemska napaka N".
QString system_error_text(int error_number);

}  // namespace zeter
