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

TEST(OutputTarget, Decoding) {
    struct Case {
        int value;
        bool default_output, grid, screen;
        int slot, copies;
    };
    const Case cases[] = {
        {-1, true, false, false, 0, 0},  {-99, true, false, false, 0, 0}, {-100, false, true, false, 0, -1},
        {100, false, false, true, 0, 1}, {200, false, false, true, 0, 2}, {201, false, false, false, 1, 2},
        {102, false, false, false, 2, 1},
    };
    for (const Case& c : cases) {
        const DecodedOutput d = decode_output(c.value);
        EXPECT_EQ(d.default_output, c.default_output) << c.value;
        EXPECT_EQ(d.grid, c.grid) << c.value;
        EXPECT_EQ(d.screen, c.screen) << c.value;
        EXPECT_EQ(d.slot, c.slot) << c.value;
        EXPECT_EQ(d.copies, c.copies) << c.value;
    }
}

}  // namespace
}  // namespace zeter
