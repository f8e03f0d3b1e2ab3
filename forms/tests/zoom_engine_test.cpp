/*
 * Checks the arithmetic that decides how large a form becomes and where its controls go, on plain
 * numbers and rectangles without opening a window. A percentage setting, the screen area and the
 * fit to the work area each yield a factor. scale_control applies the factors to a control's
 * design rectangle, and design_geometry goes the other way for a control added later, so that it
 * can be scaled like the rest. The form kind picks between two sets of rules that differ in a few
 * places, which the tests put side by side.
 */
#include "forms/base/zoom_engine.h"

#include "form_test_support.h"

#include <gtest/gtest.h>

namespace zeter::zoom {
namespace {

TEST(ZoomEngine, CorrectionFromTheSetting) {
    // Both 50 and 150 are still accepted; a setting such as 40 or 160 counts as 1 and is not
    // pulled to the nearest limit.
    const std::pair<int, double> cases[] = {{100, 1.0}, {120, 1.2}, {125, 1.25}, {50, 0.5}, {150, 1.5},
                                            {160, 1.0}, {40, 1.0},  {0, 1.0},    {-120, 1.0}, {100000, 1.0}};
    for (const auto& [percent, factor] : cases)
        EXPECT_DOUBLE_EQ(correction_from_percent(percent), factor) << percent;
}

TEST(ZoomEngine, Enlargement) {
    struct Case {
        FormKind kind;
        // The smaller of the two ratios counts. PraznaCel is measured by 1024 x 768 and needs no
        // start size; Prazna divides by its own, so 1920 / 1280 = 1.5 and 1080 / 900 = 1.2 give
        // 1.2.
        QSize area, start;
        double factor;
    } cases[] = {
        {FormKind::PraznaCel, {1920, 1080}, {}, 1.25},          // min(1.875, 1.406) capped
        {FormKind::PraznaCel, {1024, 768}, {}, 1.0},
        {FormKind::PraznaCel, {800, 600}, {}, 1.0},             // never below 1
        {FormKind::PraznaCel, {1152, 864}, {}, 1.125},
        {FormKind::Prazna, {1366, 768}, {1280, 900}, 1.0},      // min(1.067, 0.853) raised to 1
        {FormKind::Prazna, {1920, 1080}, {1280, 900}, 1.2},     // min(1.5, 1.2)
        {FormKind::Prazna, {1152, 864}, {400, 300}, 1.125},     // a small form: by 1024 x 768
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area.width());
        EXPECT_NEAR(enlargement(c.kind, c.area, c.start), c.factor, 1e-9);
    }
}

TEST(ZoomEngine, ScalingOneControl) {
    const QRect design(100, 40, 200, 30);
    // Only the height differs from the design, 24 against 30, so an expected height of 24 under
    // zoom means the current one was kept, and 38 means 30 * 1.25 = 37.5 was rounded.
    const QRect current(100, 40, 200, 24);
    const Factors zoom125{1.25, 1.0, 1.0};
    // The correction of 1.2 is ignored under the scroll-box rule and only the 0.8 is applied: 100,
    // 40, 200, 30 becomes 80, 32, 160, 24.
    const Factors reduced{1.2, 1.0, 0.8};
    struct Case {
        const char* name;
        ControlTraits traits;
        Factors f;
        double fx, fy;
        // No value means that the control is to be left alone, which is not the same as a
        // rectangle equal to the current one.
        std::optional<QRect> expected;
    } cases[] = {
        {"plain control, zoom", {}, zoom125, 1.0, 1.0, QRect(125, 50, 250, 38)},
        {"plain control, form twice as wide", {}, {}, 2.0, 1.0, QRect(200, 40, 400, 30)},
        {"fixed height keeps its height", {.fixed_height = true}, zoom125, 1.0, 1.0, QRect(125, 50, 250, 24)},
        {"tag -99 ignores the form size and a correction above 1", {.tag = -99}, zoom125, 2.0, 2.0, design},
        {"tag -99 follows the reduction and a correction below 1", {.tag = -99}, {0.5, 1.0, 1.0}, 2.0, 2.0,
         QRect(50, 20, 100, 15)},
        {"scroll-box rule as tag -99", {.scroll_rule = true}, reduced, 1.0, 1.0, QRect(80, 32, 160, 24)},
        {"tag -100 is never moved", {.tag = -100}, zoom125, 2.0, 2.0, std::nullopt},
        {"added later: no correction", {.added_later = true}, zoom125, 2.0, 1.0, QRect(200, 40, 400, 30)},
        {"top aligned: height only", {.align = Align::Top}, zoom125, 1.0, 1.0, QRect(100, 40, 200, 38)},
        {"left aligned: width only", {.align = Align::Left}, zoom125, 1.0, 1.0, QRect(100, 40, 250, 24)},
        {"client aligned: nothing", {.align = Align::Client}, zoom125, 1.0, 1.0, std::nullopt},
        {"word-wrapped label: nothing", {.unchanged = true}, zoom125, 1.0, 1.0, std::nullopt},
        {"label keeps its width", {.fixed_height = true, .label = true}, zoom125, 1.0, 1.0, QRect(125, 50, 200, 24)},
        {"auto-sized label takes its caption", {.fixed_height = true, .label = true, .caption_width = 57}, zoom125,
         1.0, 1.0, QRect(125, 50, 61, 24)},
        {"compressed rows", {.compression = 0.5}, {}, 1.0, 1.0, QRect(100, 20, 200, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scale_control(design, current, c.traits, FormKind::Prazna, c.f, c.fx, c.fy), c.expected);
    }
}

TEST(ZoomEngine, TwinsDiffer) {
    const QRect design(100, 40, 200, 30);
    ControlTraits label{.fixed_height = true, .label = true, .caption_width = 57, .anchored_right = true};
    // Tvf_prazna adds 4 to the caption and keeps a right-anchored label's right edge.
    EXPECT_EQ(scale_control(design, design, label, FormKind::Prazna, {}, 1.0, 1.0), QRect(247, 40, 61, 30));
    // Tvf_prazna_cel adds 10 to the caption, 57 to 67, and leaves the left edge at 100 despite the
    // right anchor.
    EXPECT_EQ(scale_control(design, design, label, FormKind::PraznaCel, {}, 1.0, 1.0), QRect(100, 40, 67, 30));

    // An added control under the scroll-box rule is recorded as it is in Tvf_prazna,
    // divided by a correction below 1 in Tvf_prazna_cel.
    const ControlTraits added{.scroll_rule = true, .added_later = true};
    // Dividing by 0.8 gives 125, 50, 250 and 37.5, rounded to 38; the form ratios of 2.0 play no
    // part under this rule.
    const Factors small{0.8, 1.0, 1.0};
    EXPECT_EQ(design_geometry(design, added, FormKind::Prazna, small, 2.0, 2.0), design);
    EXPECT_EQ(design_geometry(design, added, FormKind::PraznaCel, small, 2.0, 2.0), QRect(125, 50, 250, 38));
    // A plain added control is recorded in design units of the form's size.
    EXPECT_EQ(design_geometry(design, {.added_later = true}, FormKind::Prazna, small, 2.0, 0.5),
              QRect(50, 80, 100, 60));
}

TEST(ZoomEngine, AddedControlKeepsItsProportionalPlace) {
    // Recorded at a form twice its design width, then the form returns to design width.
    const ControlTraits t{.added_later = true};
    const Factors f{1.25, 1.0, 1.0};
    const QRect seen(400, 100, 200, 60);
    // Only the form ratio is divided out: x 400 / 2 = 200 and width 200 / 2 = 100. The correction
    // of 1.25 stays out in both directions, otherwise the control would jump at the next scaling.
    const QRect design = design_geometry(seen, t, FormKind::PraznaCel, f, 2.0, 1.0);
    EXPECT_EQ(scale_control(design, seen, t, FormKind::PraznaCel, f, 2.0, 1.0), seen);
    EXPECT_EQ(scale_control(design, seen, t, FormKind::PraznaCel, f, 1.0, 1.0), QRect(200, 100, 100, 60));
}

TEST(ZoomEngine, CompressionFactor) {
    // The row height plus 1 over the distance of the two tops: (24 + 1) / (40 - 10). A correction
    // from 0.8 up, as in the next line, multiplies the result.
    EXPECT_NEAR(*compression_factor(10, 24, 40, 1.0), 25.0 / 30.0, 1e-12);
    EXPECT_NEAR(*compression_factor(10, 24, 40, 0.9), 25.0 / 30.0 * 0.9, 1e-12);
    EXPECT_NEAR(*compression_factor(10, 24, 40, 0.5), 25.0 / 30.0, 1e-12) << "a correction below 0.8 counts as 1";
    EXPECT_FALSE(compression_factor(-1, 24, 40, 1.0)) << "first row missing";
    EXPECT_FALSE(compression_factor(10, 24, 0, 1.0)) << "second row missing";
    // Equal tops would mean a division by zero, so there is no factor.
    EXPECT_FALSE(compression_factor(10, 24, 10, 1.0)) << "rows at one top";
}

TEST(ZoomEngine, Fitting) {
    struct Case {
        const char* name;
        QSize start;
        int max_x, max_y;
        QSize bounds;
        QSize size;
        double zmanjsanja;
    } cases[] = {
        {"fits", {400, 300}, 350, 250, {1024, 768}, {400, 300}, 1.0},
        {"grows to its controls", {400, 300}, 500, 310, {1024, 768}, {520, 330}, 1.0},
        {"shrinks to the work area", {1280, 900}, 0, 0, {1366, 768}, {1280, 768}, 768.0 / 900.0},
        {"both ways", {1200, 800}, 0, 0, {600, 700}, {600, 700}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size leaves 20 beyond the outermost control, so 500 x 310 asks for 520 x 330, and it
        // is then cut to the bounds. The reduction is the smaller ratio: 600 / 1200 = 0.5 wins
        // over 700 / 800 = 0.875.
        const Fit fit = fit_form(c.start, c.max_x, c.max_y, c.bounds);
        EXPECT_EQ(fit.size, c.size);
        EXPECT_NEAR(fit.zmanjsanja, c.zmanjsanja, 1e-12);
    }
}

TEST(ZoomEngine, RoundsHalvesToEven) {
    // std::round would give 3 here; only exact halves go to the even neighbour, so 2.6 still
    // becomes 3.
    EXPECT_EQ(round_even(2.5), 2);
    EXPECT_EQ(round_even(3.5), 4);
    EXPECT_EQ(round_even(-2.5), -2);
    EXPECT_EQ(round_even(2.6), 3);
}

}  // namespace
}  // namespace zeter::zoom
