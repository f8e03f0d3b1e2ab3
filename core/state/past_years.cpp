/*
 * Keeps one process-wide list, empty at first, which callers change through the reference.
 */
#include "core/state/past_years.h"

namespace zeter {

std::vector<TPastYearDatabase>& past_year_databases() {
    static std::vector<TPastYearDatabase> list;
    return list;
}

}  // namespace zeter
