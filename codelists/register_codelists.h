#pragma once
// Wires the code lists into the lower libraries at start-up: the default chooser of the
// registry (and its entry form), which every list registered without a form opens in.

namespace zeter {

void register_codelists();

}  // namespace zeter
