/*
 * Splits the packed output value into target and copies, and packs them again; integer division
 * and remainder both carry the sign.
 */
#include "forms/interfaces/output_code.h"

#include <algorithm>

namespace zeter {

DecodedOutput decode_output(int value) {
    DecodedOutput out;
    // For example, -203 gives target -3 and copies -2, so slot 3 with one copy.
    const int target = value % 100;  // keeps the sign of value
    const int copies = value / 100;
    out.copies = std::max(1, copies);
    if (target == 0) {
        out.screen = copies >= 0;
        out.grid = copies < 0;
    } else if (target == kOutputSetByCode) {
        out.set_by_code = true;
    } else if (target > 0) {
        out.named_slot = target;
    } else {
        out.slot_number = std::min(-target, 9);
    }
    return out;
}

int encode_output_code(int target, int copies) { return target + 100 * std::max(1, copies); }

}  // namespace zeter
