#pragma once
// The wiring of the demo folder maker zeter-demo-data: the schema's registration and the
// demo rows of the libraries built after it (the grids' settings), without any window.
// Its main() runs it, and so do the tests that make a demo folder as it does.

namespace zeter {

void register_demo_data_libraries();

}  // namespace zeter
