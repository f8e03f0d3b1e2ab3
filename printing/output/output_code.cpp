/*
 * Splits an output code into copies, preview flag and signed target; only the copies come from
 * decode_output.
 */
#include "printing/output/output_code.h"

#include "forms/interfaces/output_code.h"

namespace zeter {

OutputCodeParts decode_output_code(int output_code, bool grid_option) {
    const DecodedOutput d = decode_output(output_code);
    OutputCodeParts p;
    p.copies = d.copies;
    p.grid_preview = output_code / 100 <= -1 || (output_code == 100 && grid_option);
    // -203 gives -3.
    p.target = output_code - 100 * (output_code / 100);  // keeps the sign of the code
    return p;
}

}  // namespace zeter
