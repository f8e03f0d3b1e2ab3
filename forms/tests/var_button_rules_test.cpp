// The arithmetic of the variable-button bar and the checks of default-button
// declarations, as tables.
#include "forms/buttons/default_buttons.h"
#include "forms/buttons/var_button_rules.h"
#include "testsupport/recording_ui.h"

#include <QAction>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using namespace var_buttons;

TEST(VarButtonRules, PositionsRowsAndColumns) {
    struct Case {
        int position;
        bool valid;
        int line, column;
    } cases[] = {{9, false, -1, 9}, {10, true, 0, 0}, {19, true, 0, 9}, {20, true, 1, 0},
                 {35, true, 2, 5}, {39, true, 2, 9}, {40, false, 3, 0}, {0, false, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(valid_position(c.position), c.valid);
        EXPECT_EQ(line_of(c.position), c.line);
        EXPECT_EQ(column_of(c.position), c.column);
    }
}

// The search starts at the first column of the given row, looks at btn_num columns and then goes
// on to the next row. With 10, 11, 12 taken and three columns it skips 13 and returns 20. A button
// at 15 does not push the result behind it, and a starting line of -1 is searched as row 0.
TEST(VarButtonRules, NextFreePosition) {
    struct Case {
        std::vector<int> taken;
        int line, btn_num;
        std::optional<int> position;
        int found_line;
    } cases[] = {
        {{}, 0, 10, 10, 0},
        {{10, 11}, 0, 10, 12, 0},
        {{10, 12}, 0, 10, 11, 0},                        // a gap is filled first
        {{20, 21, 22}, 1, 3, 30, 2},                     // row 1 full: row 2
        {{10, 11, 12}, 0, 3, 20, 1},                     // only BtnNum columns count
        {{30, 31, 32}, 2, 3, std::nullopt, 2},           // past line 2 there is none
        {{15}, 0, 10, 10, 0},
        {{}, -1, 10, 10, 0},
    };
    for (const Case& c : cases) {
        // The function takes the line by reference and leaves in it the row where the search
        // ended, so each case works on a copy. When nothing is free the line stays at 2, so the
        // empty result is the only sign of failure.
        int line = c.line;
        EXPECT_EQ(next_free_position(c.taken, line, c.btn_num), c.position) << c.taken.size() << " " << c.line;
        EXPECT_EQ(line, c.found_line);
    }
}

TEST(VarButtonRules, SnappingToThePitch) {
    // Grid lines stand at 50 + n * 105, and a left goes to the nearest one. 102 is 52 away from
    // 50, less than half a pitch, and falls back to 50; 103 is 53 away and goes on to 155.
    const Pitch p{50, 100, 5};  // pitch 105
    struct Case {
        int x, snapped;
    } cases[] = {{50, 50}, {60, 50}, {102, 50}, {103, 155}, {155, 155}, {207, 155}, {208, 260}, {260, 260}};
    for (const Case& c : cases)
        EXPECT_EQ(snap_to_pitch(c.x, p), c.snapped) << c.x;
    // Scaled values are rounded, not cut off: 42 * 1.25 = 52.5 becomes 53. The gap is not passed
    // in; pitch_for supplies and scales it itself.
    EXPECT_EQ(pitch_for(1.25, 42, 100).left0, 53);
    EXPECT_EQ(pitch_for(1.25, 42, 100).width, 125);
    EXPECT_EQ(pitch_for(1.25, 42, 100).gap, 6);
}

// A requested position of 0 asks for the next free one. The new left is one pitch after the
// nearest earlier button of the same row, or left0 if there is none; the buttons behind it then
// follow at one pitch each. Adding 11 before 12 and 13 therefore gives 42, 147 and 252, although
// 11 is not the first column. Positions fix the order, not the place on the screen.
TEST(VarButtonRules, AddingPlacesAndShifts) {
    const Pitch p{42, 100, 5};
    // Row 0 at 10, 11, 12 in their columns; row 1 full with BtnNum 3.
    const std::vector<Placed> bar = {{10, 42}, {11, 147}, {12, 252}, {20, 42}, {21, 147}, {22, 252}};
    // In these cases moved holds only the existing buttons that get a new left, with their
    // unchanged positions. The new button itself is not in it.
    struct Case {
        const char* what;
        std::vector<Placed> buttons;
        int line, position, btn_num;
        std::optional<int> got_position;
        int left;
        std::vector<std::pair<int, int>> moved;
    } cases[] = {
        {"empty bar, next free", {}, 0, 0, 10, 10, 42, {}},
        {"after the row's buttons", {{10, 42}, {11, 147}}, 0, 0, 10, 12, 252, {}},
        {"25 taken: next free of row 1, followers move up to it", {{25, 567}}, 1, 25, 10, 20, 42, {{25, 147}}},
        {"taken in a full row 1: row 2", bar, 1, 21, 3, 30, 42, {}},
        {"line 2 full: none", {{30, 42}, {31, 147}, {32, 252}}, 2, 0, 3, std::nullopt, 0, {}},
        {"column beyond BtnNum", {}, 0, 17, 5, std::nullopt, 0, {}},
        {"in front of existing buttons moves them", {{12, 42}, {13, 147}}, 0, 11, 10, 11, 42, {{12, 147}, {13, 252}}},
        {"half a pitch or less snaps back", {{10, 94}}, 0, 11, 10, 11, 147, {}},
        {"more than half a pitch snaps forward", {{10, 95}}, 0, 11, 10, 11, 252, {}},
        {"other rows do not count", {{20, 500}}, 0, 15, 10, 15, 42, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<AddPlan> plan = plan_add(c.buttons, c.line, c.position, c.btn_num, p);
        // This must be an ASSERT: if just one of the two were empty, the lines below would
        // dereference an empty optional. When both are empty, the case is done.
        ASSERT_EQ(plan.has_value(), c.got_position.has_value());
        if (!plan)
            continue;
        EXPECT_EQ(plan->position, *c.got_position);
        // The plan's line follows the position found, not the line asked for: a request for 21 in
        // a full row 1 ends at 30, so the line is 2.
        EXPECT_EQ(plan->line, line_of(*c.got_position));
        EXPECT_EQ(plan->left, c.left);
        std::vector<std::pair<int, int>> moved;
        for (const Placed& m : plan->moved)
            moved.emplace_back(m.position, m.left);
        EXPECT_EQ(moved, c.moved);
    }
}

TEST(VarButtonRules, EarlierLeftsAreDividedByTheFormZoom) {
    // A left of 240 at enlargement 2 counts as 120: next grid line after 120 + 105.
    const std::optional<AddPlan> plan = plan_add({{10, 240}}, 0, 11, 10, {42, 100, 5}, 2.0);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->left, 252);
}

// The third field of RowButton tells whether the button stays. Kept buttons move left to close the
// gap but keep their position numbers: once 11 is gone, 12 still is 12 and only its left changes
// from 252 to 147. Empty rows are dropped at the end only, because a row's index in the result is
// its line number.
TEST(VarButtonRules, RemovingEmptyButtonsClosesGaps) {
    const Pitch p{42, 100, 5};
    struct Case {
        const char* what;
        std::vector<std::vector<RowButton>> rows;
        std::vector<int> removed;
        std::vector<std::vector<std::pair<int, int>>> kept;  // position, left
    } cases[] = {
        {"10, 11 (empty), 12",
         {{{10, 42, true}, {11, 147, false}, {12, 252, true}}},
         {11},
         {{{10, 42}, {12, 147}}}},
        {"all empty: rows dropped",
         {{{10, 42, false}, {11, 147, false}}, {{20, 42, false}}},
         {20, 11, 10},
         {}},
        {"empty middle row stays while a later row has buttons",
         {{{10, 42, true}}, {{20, 42, false}}, {{30, 42, true}}},
         {20},
         {{{10, 42}}, {}, {{30, 42}}}},
        {"nothing empty", {{{10, 42, true}, {11, 147, true}}}, {}, {{{10, 42}, {11, 147}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RemovePlan plan = plan_remove_empty(c.rows, p);
        // The vectors are compared with their order: the removed positions come from the last row
        // back to the first, and from right to left within a row, as in 20, 11, 10.
        EXPECT_EQ(plan.removed, c.removed);
        std::vector<std::vector<std::pair<int, int>>> kept;
        for (const auto& row : plan.rows) {
            // A row is added before its buttons are looked at, so an empty middle row counts in
            // the comparison too.
            kept.emplace_back();
            for (const RowButton& b : row)
                kept.back().emplace_back(b.position, b.left);
        }
        EXPECT_EQ(kept, c.kept);
    }
}

// The cases with two errors fix the order of the checks: a bad position is reported before a bad
// line or a null action. Position 0 means that none was given; it skips the range check and may be
// repeated, while 15 is refused the second time.
TEST(DefaultButtons, DeclarationsAreCheckedInOrder) {
    test::RecordingUiGuard ui;
    QAction potrdi("F9 Potrdi");
    struct Case {
        QAction* action;
        int line, position;
        const char* message;  // empty: accepted
    } cases[] = {
        {&potrdi, 0, 15, ""},
        {&potrdi, 0, 15, "Gumb na tej poziciji že obstaja!"},
        {&potrdi, 0, 9, "Napačna pozicija gumba (9)! Veljavne pozicijo so 10-39."},
        {&potrdi, 0, 40, "Napačna pozicija gumba (40)! Veljavne pozicijo so 10-39."},
        {nullptr, 5, 41, "Napačna pozicija gumba (41)! Veljavne pozicijo so 10-39."},
        {&potrdi, 3, 0, "Napačen index vrstice (3)! Veljavni indexi so 0-2."},
        {&potrdi, -1, 12, "Napačen index vrstice (-1)! Veljavni indexi so 0-2."},
        {nullptr, 0, 0, "Akcija za gumb ni določena!"},
        {&potrdi, 0, 0, ""},
        {&potrdi, 0, 0, ""},
        {&potrdi, 0, 32, ""},  // the line follows from the position
    };
    // One object collects the declarations of all cases, so their order matters: the second 15 is
    // a duplicate only because the first was accepted.
    TDefVarButtons defs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ui->clear_messages();
        const bool ok = add_default_button(defs, c.action, 7, "Potrdi", c.line, c.position);
        EXPECT_EQ(ok, QString(c.message).isEmpty());
        if (ok) {
            EXPECT_TRUE(ui->messages().empty());
        } else {
            ASSERT_EQ(ui->messages().size(), 1u);
            EXPECT_EQ(ui->messages()[0].kind, MessageKind::Error);
            EXPECT_EQ(ui->messages()[0].text.trimmed(), c.message);
        }
    }
    // Accepted are 15, twice 0, and 32. The refused ones must leave no trace here.
    ASSERT_EQ(defs.Buttons.size(), 4u);
    ASSERT_EQ(defs.Lines.size(), 3u);
    EXPECT_EQ(defs.Lines[0].size(), 3u);
    EXPECT_TRUE(defs.Lines[1].empty());
    ASSERT_EQ(defs.Lines[2].size(), 1u);
    EXPECT_EQ(defs.Lines[2][0].PosIndex, 32);
    EXPECT_EQ(defs.Lines[2][0].Tag, 7);
}

}  // namespace
}  // namespace zeter
