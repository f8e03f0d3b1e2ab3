#pragma once
// Wires the code lists into the lower libraries at start-up: the default chooser of the
// registry (and its entry form), which every list registered without a form opens in; the
// extensions of the code-list and document-number edits; the choose-a-row list of the
// parameter dialog's table codes and its several-codes picker.

namespace zeter {

void register_codelists();

}  // namespace zeter
