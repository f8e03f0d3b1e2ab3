#pragma once
// How the output part reads an output code (copies x 100 + target): the copies, the
// grid preview request and the target with its sign (1..98 the n-th named slot, -1..-9
// a slot by number, 0 the screen, 99 set by code).

namespace zeter {

struct OutputCodeParts {
    int copies = 1;  // at least 1
    bool grid_preview = false;
    int target = 0;
};

// grid_option: exactly 100 asks for the grid preview too.
OutputCodeParts decode_output_code(int output_code, bool grid_option);

}  // namespace zeter
