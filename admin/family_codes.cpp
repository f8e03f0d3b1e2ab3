/*
 * Finds a program's family code by position in a fixed table, so the order of the entries is what
 * ties a number to its code.
 */
#include "admin/family_codes.h"

#include <array>

namespace zeter {

QString program_family_code(int program_number) {
    static constexpr std::array<const char*, 33> codes = {
        "",     "WYRN", "HZU", "QUNTO", "TQ",  "QO",   "NIR",  "VEPI", "JQ",   "CUQY", "QO",
        "QO",   "YKA",  "QUNTO", "BEF", "WUD", "QO",   "NEZ",  "GOSV", "ZNIR", "LIZ",  "QUNTO",
        "TQ",   "QO",   "JQ",  "WYRN",  "",    "",     "QO",   "",     "ZUZADUV", "OMU", "",
    };
    // Program 1 reads slot 0, program 33 slot 32.
    if (program_number < 1 || program_number > static_cast<int>(codes.size())) return {};
    return QString::fromLatin1(codes[static_cast<std::size_t>(program_number - 1)]);
}

}  // namespace zeter
