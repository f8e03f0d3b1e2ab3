#pragma once
// The transfer library's registration: the background mail of SQL error reports.

namespace zeter {

void register_core_net();

}  // namespace zeter
