/*
 * Checks where a form of a given size lands over the work area of the main form, and how the
 * record of monitor areas follows. center_form_position returns the top left corner and also
 * updates the WorkAreas passed in, so earlier calls on the same object affect later ones.
 * refresh_monitor_work_areas fills the other monitors' areas from a list of screens. Both work on
 * plain rectangles, so no window is needed.
 */
#include "core/ui/qt/center_form.h"

#include "core/state/company_state.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// On the first area the corner is ((1024 - 300) / 2, (768 - 200) / 2) = (362, 284). A height of
// 900 would give -66, which is raised to 0. On the second monitor the left is 1024 + (1280 - 300)
// / 2 = 1514, while the top stays 284, as on the first area.
TEST(CenterForm, Positions) {
    const QRect first(0, 0, 1024, 768);
    const QRect second(1024, 0, 1280, 1024);
    struct Case {
        const char* name;
        QSize size;
        QRect main_area;
        QPoint expected;
    } cases[] = {
        {"centred", {300, 200}, first, {362, 284}},
        {"taller than the work area stays at the top", {400, 900}, first, {312, 0}},
        {"wider than the work area stays at the left", {1100, 200}, first, {0, 284}},
        {"main form on the second monitor", {300, 200}, second, {1514, 284}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkAreas areas;
        areas.startup_work_area = first;
        areas.monitor_work_area = first;
        areas.second_monitor_work_area = second;
        EXPECT_EQ(center_form_position(c.size, c.main_area, true, areas), c.expected);
        EXPECT_EQ(areas.monitor_work_area, c.main_area);
    }
}

TEST(CenterForm, MonitorAreasSwapWhenTheMainFormMoves) {
    const QRect first(0, 0, 1024, 768);
    const QRect second(1024, 0, 1280, 1024);
    WorkAreas areas;
    areas.startup_work_area = first;
    areas.monitor_work_area = first;
    areas.second_monitor_work_area = second;
    // The former current area moves to the second place instead of being lost, which lets the next
    // call swap back.
    center_form_position({300, 200}, second, true, areas);
    EXPECT_EQ(areas.monitor_work_area, second);
    EXPECT_EQ(areas.second_monitor_work_area, first);
    center_form_position({300, 200}, first, true, areas);
    EXPECT_EQ(areas.monitor_work_area, first);
    EXPECT_EQ(areas.second_monitor_work_area, second);
}

TEST(CenterForm, WindowsOtherThanFormsAreNotRecentred) {
    const QRect first(0, 0, 1024, 768);
    const QRect second(1024, 0, 1280, 1024);
    WorkAreas areas;
    areas.startup_work_area = areas.monitor_work_area = first;
    areas.second_monitor_work_area = second;
    // Copied before the first call, which changes areas.
    WorkAreas copy = areas;
    EXPECT_EQ(center_form_position({300, 200}, second, true, areas), QPoint(1514, 284));
    // With false as the last argument the left is 1024, the edge of the second area, instead of
    // the centred 1514.
    EXPECT_EQ(center_form_position({300, 200}, second, true, copy, false), QPoint(1024, 284))
        << "position_window only keeps the window inside";
}

TEST(CenterForm, OtherScreensFillTheOtherMonitorAreas) {
    const QRect a(0, 0, 1024, 768), b(1024, 0, 1920, 1080), c(-800, 0, 800, 600);
    struct Case {
        const char* name;
        QList<QRect> screens;
        QRect second, third;
    } cases[] = {
        {"one screen", {a}, a, a},
        {"two screens", {a, b}, b, a},
        {"three screens", {a, b, c}, b, c},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        WorkAreas areas;
        // Areas equal to the current one count as not yet told apart, so the refresh may fill
        // them.
        areas.startup_work_area = areas.monitor_work_area = areas.second_monitor_work_area =
            areas.third_monitor_work_area = a;
        refresh_monitor_work_areas(areas, a, t.screens);
        EXPECT_EQ(areas.second_monitor_work_area, t.second);
        EXPECT_EQ(areas.third_monitor_work_area, t.third);
    }
    // An area already told apart stays.
    WorkAreas areas;
    areas.monitor_work_area = a;
    areas.second_monitor_work_area = c;
    areas.third_monitor_work_area = a;
    // The second area already holds c and keeps it, so the third gets b, the screen not used yet.
    refresh_monitor_work_areas(areas, a, {a, b, c});
    EXPECT_EQ(areas.second_monitor_work_area, c);
    EXPECT_EQ(areas.third_monitor_work_area, b);
}

}  // namespace
}  // namespace zeter
