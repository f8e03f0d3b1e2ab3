#pragma once
// Fills the registration points the printing library serves: the report object.

namespace zeter {

void register_printing();

}  // namespace zeter
