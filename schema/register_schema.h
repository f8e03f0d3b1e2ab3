#pragma once
// The schema library's registration: definition errors become the fatal error that ends
// the program, and the follow-up points of code changes enrol.

namespace zeter {

void register_schema();

}  // namespace zeter
