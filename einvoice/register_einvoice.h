#pragma once
// The e-invoice library's registration, called by the program in build order. The
// library reads and writes documents only; it fills no registration point yet.

namespace zeter {

void register_einvoice();

}  // namespace zeter
