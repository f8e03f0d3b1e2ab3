#pragma once
// Fills the grid points of the lower libraries: the grid-settings handlers of the base
// forms and the cx grid view's factory; the grids' rows of the demo folder.

namespace zeter {

void register_grids();

}  // namespace zeter
