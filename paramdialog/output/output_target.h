#pragma once
// The output value of an output-target field: target + 100 x copies. Target 0 is the
// screen preview, copies -1 the grid preview (-100), a target k of 1 or more the printer
// slot k; -99..-1 asks for the user's default. Pure: the settings come in as values.

#include <functional>

namespace zeter {

struct OutputOffers {
    bool ekran = false;  // screen preview
    bool grid = false;   // grid preview
    bool xls = false;    // the spreadsheet printer slot is listed
};

// Copies carried by an initial value: |value| div 100, at least 1.
int initial_copies(int init_vrednost);

// The list index that an initial value selects. `count` is the target list's count,
// `privzet_izhod` the user's setting "Privzet izhod" (used for -99..-1). The result may
// lie outside the list (the control then shows no choice).
int initial_output_index(int init_vrednost, const OutputOffers& offers, int count, int privzet_izhod);

// The port setting "VRATA" of printer slot n; 10 marks the spreadsheet slot.
using PrinterPortReader = std::function<int(int slot)>;
constexpr int kSpreadsheetPort = 10;

// The value for the chosen list index and copies (1 without a copies field). Slots
// with the spreadsheet port are skipped when the spreadsheet output is not offered,
// since the list does not show them then.
int encode_output(int chosen_index, int copies, const OutputOffers& offers, const PrinterPortReader& port);

// The value as printing callers read it.
struct DecodedOutput {
    bool default_output = false;  // -99..-1
    bool grid = false;            // copies -1
    bool screen = false;          // target 0, copies 1 or more
    int slot = 0;                 // printer slot (or extra output) 1 or more
    int copies = 0;
};
DecodedOutput decode_output(int value);

}  // namespace zeter
