#pragma once
// The output value of TForm_ekran's output choice as printing reads it (the table in
// forms/interfaces/param_dialog.h): value = target + 100 x copies.

namespace zeter {

constexpr int kOutputSetByCode = 99;  // SetOutputPdf / SetOutputExcel / SetOutputPrinter
constexpr int kOutputGridPreview = -100;

struct DecodedOutput {
    bool screen = false;       // target 0
    bool grid = false;         // target 0 with negative copies (-100 and below)
    int named_slot = 0;        // target 1..98: the n-th printer slot that has a name
    int slot_number = 0;       // target -1..-9: printer slot 1..9 directly
    bool set_by_code = false;  // target 99
    int copies = 1;            // value div 100, at least 1
};

// Every integer has a meaning; a negative remainder beyond -9 reads as slot 9.
DecodedOutput decode_output(int value);
// The inverse for the screen, a named slot (1..98) or set by code; copies below 1 count as 1.
int encode_output_code(int target, int copies);

}  // namespace zeter
