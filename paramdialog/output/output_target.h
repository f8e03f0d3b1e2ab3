#pragma once
// The output value of an output-target field: target + 100 x copies (the meaning is
// in forms/interfaces/param_dialog.h). -99..-1 as an initial value asks for the user's
// default. Pure: the settings come in as values.

#include "forms/interfaces/output_code.h"

#include <functional>

namespace zeter {

struct OutputOffers {
    bool ekran = false;  // screen preview
    bool grid = false;   // grid preview
    bool spreadsheet = false;  // the spreadsheet printer slot is listed (any format)
};

// Copies carried by an initial value: |value| div 100, at least 1.
int initial_copies(int init_vrednost);

// The list index that an initial value selects. `count` is the target list's count,
// `privzet_izhod` the user's setting "Privzet izhod" (used for -99..-1). The result may
// lie outside the list (the control then shows no choice).
int initial_output_index(int init_vrednost, const OutputOffers& offers, int count, int privzet_izhod);

// The port setting "VRATA" of printer slot n; 10 marks the spreadsheet slot, -1 a slot
// without a name (not listed).
using PrinterPortReader = std::function<int(int slot)>;
constexpr int kSpreadsheetPort = 10;

// The value for the chosen list index and copies (1 without a copies field). Slots
// with the spreadsheet port are skipped when the spreadsheet output is not offered,
// since the list does not show them then.
int encode_output(int chosen_index, int copies, const OutputOffers& offers, const PrinterPortReader& port);

// decode_output (forms/interfaces/output_code.h) reads the value as printing does.

}  // namespace zeter
