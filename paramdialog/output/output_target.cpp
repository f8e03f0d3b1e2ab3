#include "paramdialog/output/output_target.h"

#include <cstdlib>

namespace zeter {

namespace {
constexpr int kMaxPrinterSlots = 99;  // a value keeps its slot below 100
}  // namespace

int initial_copies(int init_vrednost) {
    const int copies = std::abs(init_vrednost) / 100;
    return copies == 0 ? 1 : copies;
}

int initial_output_index(int init_vrednost, const OutputOffers& offers, int count, int privzet_izhod) {
    const bool both = offers.ekran && offers.grid;
    const bool neither = !offers.ekran && !offers.grid;
    int i = init_vrednost;
    if (i <= -100) {
        i = i % 100;  // keeps the sign
        if (both) i = 1;
    } else if (i < 0) {
        i = privzet_izhod;
        if (i > 0) {
            if (both) ++i;
            if (neither) --i;
        }
        if (i > count) i = 0;
        i = i % 100;
    } else {
        i = i % 100;
        if (both && i > 0) ++i;
    }
    return i;
}

int encode_output(int chosen_index, int copies, const OutputOffers& offers, const PrinterPortReader& port) {
    int ad = chosen_index;
    int v = copies;
    if (offers.ekran && offers.grid) {
        if (ad == 1) v = -1;
        if (ad > 0) --ad;
    } else if (offers.grid) {
        if (ad == 0) v = -1;
    } else if (!offers.ekran) {
        ++ad;
    }
    // The chosen printer is the ad-th slot the list shows; the value names it as the
    // n-th slot with a name, so hidden spreadsheet slots before it count, unnamed ones not.
    if (!offers.spreadsheet && ad > 0 && port) {
        int shown = 0;
        int named = 0;
        for (int slot = 1; shown < ad && slot <= kMaxPrinterSlots; ++slot) {
            const int p = port(slot);
            if (p < 0) continue;
            ++named;
            if (p != kSpreadsheetPort) ++shown;
        }
        // Items past the printers (the caller's extra outputs) keep their distance.
        ad = named + (ad - shown);
    }
    return ad + 100 * v;
}

}  // namespace zeter
