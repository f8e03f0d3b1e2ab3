#pragma once
// The family code of each program of the suite, by its number: editions of one program
// (light, mini, services ...) share their family's code.

#include <QString>

namespace zeter {

// Upper case; empty for a number without a family (and for any number outside 1 to 33).
QString program_family_code(int program_number);

}  // namespace zeter
