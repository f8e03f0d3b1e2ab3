// The output value of the output-target field: initial index, encoding and decoding.
#include "paramdialog/output/output_target.h"

#include <gtest/gtest.h>

#include <map>

namespace zeter {
namespace {

constexpr OutputOffers kScreen{true, false, true};
constexpr OutputOffers kScreenNoXls{true, false, false};
constexpr OutputOffers kBoth{true, true, false};
constexpr OutputOffers kBothXls{true, true, true};
constexpr OutputOffers kGrid{false, true, true};
constexpr OutputOffers kNone{false, false, true};

TEST(OutputTarget, InitialIndex) {
    struct Case {
        int init;
        OutputOffers offers;
        int count;
        int privzet;
        int index;
    };
    const Case cases[] = {
        {-1, kScreen, 3, 0, 0},       // no default: the screen preview
        {-1, kScreen, 3, 2, 2},       // default 2: the second printer item
        {-1, kBoth, 3, 2, 3},         // shifted past the grid item
        {-1, kNone, 3, 2, 1},         // no preview items in front
        {-1, kScreen, 3, 4, 0},       // beyond the count
        {-1, kScreen, 3, 3, 3},       // the last item
        {-100, kBoth, 3, 0, 1},       // "Preglednica na zaslon"
        {-100, kGrid, 3, 0, 0},
        {-105, kScreen, 3, 0, -5},    // remainder keeps the sign: no choice
        {305, kScreen, 9, 0, 5},
        {305, kBoth, 9, 0, 6},
        {0, kBoth, 3, 0, 0},          // the screen preview is not shifted
        {100, kScreen, 3, 0, 0},
        {2, kNone, 3, 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(initial_output_index(c.init, c.offers, c.count, c.privzet), c.index)
            << c.init << " count " << c.count << " default " << c.privzet;
}

TEST(OutputTarget, InitialCopies) {
    const std::pair<int, int> cases[] = {{-1, 1}, {0, 1}, {5, 1}, {100, 1}, {305, 3}, {-100, 1}, {-250, 2}, {1203, 12}};
    for (const auto& [init, copies] : cases) EXPECT_EQ(initial_copies(init), copies) << init;
}

TEST(OutputTarget, Encoding) {
    const std::map<int, int> ports = {{1, 10}, {3, 10}};  // slots 1 and 3 are spreadsheet slots
    const PrinterPortReader no_spreadsheet = [](int) { return 0; };
    const PrinterPortReader spreadsheet = [&](int slot) {
        auto it = ports.find(slot);
        return it == ports.end() ? 0 : it->second;
    };
    struct Case {
        int index;
        int copies;
        OutputOffers offers;
        bool with_spreadsheet_slots;
        int value;
    };
    const Case cases[] = {
        {0, 2, kBoth, false, 200},     // screen, two copies
        {1, 2, kBoth, false, -100},    // grid preview
        {2, 2, kBoth, false, 201},     // first printer
        {2, 2, kBoth, true, 202},      // slot 1 is hidden: the first listed printer is slot 2
        {2, 2, kBothXls, true, 201},   // listed when the spreadsheet output is offered
        {0, 1, kScreen, false, 100},
        {1, 1, kScreenNoXls, true, 102},
        {2, 1, kScreenNoXls, true, 104},  // slots 1 and 3 skipped
        {0, 1, kGrid, false, -100},
        {1, 3, kGrid, false, 301},
        {0, 1, kNone, false, 101},     // no previews: the first item is slot 1
        {0, 1, kNone, false, 101},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode_output(c.index, c.copies, c.offers, c.with_spreadsheet_slots ? spreadsheet : no_spreadsheet),
                  c.value)
            << "index " << c.index << " copies " << c.copies;
}

TEST(OutputTarget, StartAndConfirmMeet) {
    // An initial value that the dialog shows and confirms unchanged comes back as it was.
    const PrinterPortReader ports = [](int) { return 0; };
    for (const OutputOffers offers : {kScreen, kBoth}) {
        for (const int value : {100, 300, 201, 405}) {
            const int index = initial_output_index(value, offers, 9, 0);
            EXPECT_EQ(encode_output(index, initial_copies(value), offers, ports), value) << value;
        }
    }
    EXPECT_EQ(encode_output(initial_output_index(-100, kBoth, 3, 0), 1, kBoth, ports), -100);
}

TEST(OutputTarget, DecodingEveryTarget) {
    // What printing reads from a value, and the value back where the target has one.
    struct Case {
        int value;
        bool screen, grid;
        int named_slot, slot_number;
        bool by_code;
        int copies;
    };
    const Case cases[] = {
        {0, true, false, 0, 0, false, 1},      {100, true, false, 0, 0, false, 1},
        {300, true, false, 0, 0, false, 3},    {-100, false, true, 0, 0, false, 1},
        {-300, false, true, 0, 0, false, 1},   {101, false, false, 1, 0, false, 1},
        {205, false, false, 5, 0, false, 2},   {98, false, false, 98, 0, false, 1},
        {199, false, false, 0, 0, true, 1},    {99, false, false, 0, 0, true, 1},
        {-1, false, false, 0, 1, false, 1},    {-9, false, false, 0, 9, false, 1},
        {-105, false, false, 0, 5, false, 1},  {-42, false, false, 0, 9, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const DecodedOutput d = decode_output(c.value);
        EXPECT_EQ(d.screen, c.screen);
        EXPECT_EQ(d.grid, c.grid);
        EXPECT_EQ(d.named_slot, c.named_slot);
        EXPECT_EQ(d.slot_number, c.slot_number);
        EXPECT_EQ(d.set_by_code, c.by_code);
        EXPECT_EQ(d.copies, c.copies);
        if (c.value >= 100 && !c.grid) {
            EXPECT_EQ(encode_output_code(c.value % 100, c.copies), c.value);
        }
    }
    EXPECT_EQ(encode_output_code(0, 0), 100);  // copies below 1 count as 1
    EXPECT_EQ(encode_output_code(kOutputSetByCode, -4), 199);
}

TEST(OutputTarget, ConfirmedChoiceDecodesToTheListedItem) {
    // Slots 1, 3, 4 and 6 have names, 3 is the spreadsheet slot; the list without the
    // spreadsheet output shows 1, 4 and 6. The value names the n-th named slot.
    const std::map<int, int> named = {{1, 6}, {3, 10}, {4, 5}, {6, 9}};
    const PrinterPortReader ports = [&](int slot) {
        auto it = named.find(slot);
        return it == named.end() ? -1 : it->second;
    };
    auto nth_named = [&](int n) {
        for (const auto& [slot, port] : named)
            if (--n == 0) return slot;
        return 0;
    };
    const std::pair<int, int> listed[] = {{1, 1}, {2, 4}, {3, 6}};  // list position among printers, slot
    for (const auto& [position, slot] : listed) {
        const int value = encode_output(position, 1, kScreenNoXls, ports);
        const DecodedOutput d = decode_output(value);
        EXPECT_EQ(nth_named(d.named_slot), slot) << position;
        EXPECT_EQ(d.copies, 1);
    }
    // The caller's extra output after the three printers keeps its place after them.
    EXPECT_EQ(encode_output(4, 1, kScreenNoXls, ports) % 100, 5);
}

}  // namespace
}  // namespace zeter
