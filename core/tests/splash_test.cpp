/*
 * Drives TSplash through a recording UI and a clock that the tests advance by hand, so repaints,
 * focus requests and closing rules are checked without real windows or real waiting. Init() opens
 * a window and adds it to the shared open_splash_count(); Done(), the destructor, a permitted user
 * close or a failed restore takes it out again, once. In between, progress and text updates either
 * repaint at once or only invalidate, depending on the time passed. The count is shared by all
 * TSplash objects, so it has to be reset before each test.
 */
#include "core/ui/splash.h"

#include "testsupport/fake_clock.h"
#include "testsupport/qt_printers.h"
#include "testsupport/recording_ui.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

class Splash : public ::testing::Test {
protected:
    void SetUp() override { open_splash_count() = 0; }

    test::RecordingUiGuard ui;
    test::FakeClockGuard clk;

    // Resolves to the newest recorded window at the moment of the call, so tests with two windows
    // index splashes() instead. The record stays readable after the window has closed.
    test::RecordedSplash& window() { return ui->last_splash(); }
};

TEST_F(Splash, InitShowsAndDoneClosesOnce) {
    TSplash s;
    s.Init();
    EXPECT_EQ(window().text, "Potrpi, delam !!!");
    EXPECT_TRUE(window().shown);
    EXPECT_EQ(window().cancel_buttons, 0);
    EXPECT_FALSE(window().bar_visible[0]);
    EXPECT_FALSE(window().bar_visible[1]);
    EXPECT_TRUE(s.Active);
    EXPECT_FALSE(s.Cancelled);
    EXPECT_EQ(s.Sequence, 1);
    EXPECT_EQ(s.MinRepaintMs, 20);
    EXPECT_EQ(s.LastActivity, clk->now_ms());
    EXPECT_EQ(open_splash_count(), 1);
    EXPECT_TRUE(splash_open());
    EXPECT_TRUE(ui->busy_cursor());

    s.Done();
    EXPECT_FALSE(s.Active);
    EXPECT_FALSE(window().open);
    EXPECT_EQ(open_splash_count(), 0);
    EXPECT_FALSE(splash_open());
    EXPECT_FALSE(ui->busy_cursor());
    // A repeated Done() must not subtract again, or the count would drop to -1 and hide the next
    // open window.
    s.Done();
    EXPECT_EQ(open_splash_count(), 0);
}

TEST_F(Splash, CountsNestedWindowsAndRecoversFromNegativeCount) {
    // A count below zero is treated as zero before the new window is added: -3 becomes 1 after the
    // outer Init(), then 2 with the inner one.
    open_splash_count() = -3;
    TSplash outer;
    outer.Init("Arhiviranje");
    {
        TSplash inner;
        inner.Init("Podjetje 1", true);
        EXPECT_EQ(inner.Sequence, 2);
        EXPECT_EQ(open_splash_count(), 2);
    }  // the destructor closes it
    EXPECT_EQ(open_splash_count(), 1);
    outer.Init("Arhiviranje znova");  // a second Init replaces the window, counted once
    EXPECT_EQ(open_splash_count(), 1);
    // Index 0 is the window of the first Init(); the second Init() has to close it, or it would
    // stay on screen with no owner.
    EXPECT_FALSE(ui->splashes()[0]->open);
    outer.Done();
    EXPECT_EQ(open_splash_count(), 0);
}

// The percentage is the absolute value of position / maximum * 100, or the position itself when
// there is no usable maximum (0, or 0.4 here). Halves go to the even neighbour: 1 of 8 is 12.5 and
// gives 12, 3 of 8 is 37.5 and gives 38. Values above 100 are not clamped. Only a position of
// practically -1 hides the bar; -50 still shows 50.
TEST_F(Splash, Percentages) {
    struct Case {
        double position, maximum;
        bool visible;
        int percent;
    } cases[] = {
        {50, 0, true, 50},      {3, 4, true, 75},       {-1, 0, false, 0},     {100, 100, true, 100},
        {1, 8, true, 12},       {3, 8, true, 38},       {2.5, 0, true, 2},     {3.5, 0, true, 4},
        {-50, 0, true, 50},     {1, -4, true, 25},      {5, 0.4, true, 5},     {150, 100, true, 150},
        {-1.000001, 0, false, 0}, {-0.9999, 0, true, 1}, {0, 0, true, 0},
    };
    for (int bar = 0; bar < 2; ++bar) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "bar " << bar << ": " << c.position << " of " << c.maximum);
            TSplash s;
            s.Init("x");
            if (bar == 0)
                s.SetProgress(c.position, c.maximum);
            else
                s.SetProgress2(c.position, c.maximum);
            EXPECT_EQ(window().bar_visible[bar], c.visible);
            EXPECT_EQ(window().bar_percent[bar], c.percent);
            // The other bar must stay hidden, which proves that each call addresses its own bar.
            EXPECT_FALSE(window().bar_visible[1 - bar]);
        }
    }
}

// A repaint needs more than 20 ms since the last activity, unless the bar reaches its end or is
// hidden. The end is judged by percentage, not by position: 100 of 200 is only 50 per cent and
// waits, while 50 of 50 repaints at once.
TEST_F(Splash, BarRepaintThrottling) {
    struct Case {
        const char* name;
        qint64 after_ms;
        double position, maximum;
        bool repaint;
    } cases[] = {
        {"within 20 ms only invalidates", 5, 10, 100, false},
        {"exactly 20 ms only invalidates", 20, 10, 100, false},
        {"after 20 ms repaints", 21, 10, 100, true},
        {"the end repaints at once", 0, 100, 100, true},
        {"100 without maximum repaints at once", 0, 100, 0, true},
        {"hiding repaints at once", 0, -1, 0, true},
        {"end of a small maximum", 0, 50, 50, true},
        {"100 of 200 is not the end", 0, 100, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSplash s;
        s.Init("x");
        // Init() may have processed events itself, so only the difference from here on is
        // compared.
        const int events_before = ui->events_processed();
        clk->advance(c.after_ms);
        s.SetProgress(c.position, c.maximum);
        EXPECT_EQ(window().repaint_count(SplashPart::Meter), c.repaint ? 1 : 0);
        EXPECT_EQ(window().invalidation_count(SplashPart::Meter), c.repaint ? 0 : 1);
        EXPECT_EQ(ui->events_processed() - events_before, c.repaint ? 1 : 0);
        // Only a repaint moves LastActivity. After a mere invalidation it still holds the time of
        // Init(), which is the current time less after_ms.
        EXPECT_EQ(s.LastActivity, c.repaint ? clk->now_ms() : clk->now_ms() - c.after_ms);
    }
}

// At 30 ms the 99 per cent repaints and restarts the interval. The 100 per cent follows at the
// same instant and would be held back if the end were not exempt.
TEST_F(Splash, EndRepaintsRightAfterARepaint) {
    TSplash s;
    s.Init("x");
    clk->advance(30);
    s.SetProgress(99, 100);
    s.SetProgress(100, 100);
    EXPECT_EQ(window().repaint_count(SplashPart::Meter), 2);
    s.SetProgress2(10, 100);  // the second bar shares the throttle
    EXPECT_EQ(window().invalidation_count(SplashPart::Meter2), 1);
}

// The text is stored in every case; the interval decides only between repainting and invalidating.
// With force the interval is ignored.
TEST_F(Splash, TextRepaintThrottling) {
    struct Case {
        const char* name;
        qint64 after_ms;
        bool force;
        int min_repaint_ms;
        bool repaint;
    } cases[] = {
        {"within the interval", 5, false, 20, false},
        {"exactly the interval", 20, false, 20, false},
        {"after the interval", 21, false, 20, true},
        {"forced", 0, true, 20, true},
        {"a longer interval of the caller", 50, false, 100, false},
        {"an interval below 20 is raised", 15, false, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSplash s;
        s.Init("x");
        // MinRepaintMs is a public field, so a caller can set it to 5. The update lifts it back to
        // at least 20, which is why 15 ms is still too early in the last case.
        s.MinRepaintMs = c.min_repaint_ms;
        clk->advance(c.after_ms);
        s.SetText("Podjetje 12", c.force);
        EXPECT_EQ(window().text2, "Podjetje 12");
        EXPECT_EQ(window().repaint_count(SplashPart::Text2), c.repaint ? 1 : 0);
        EXPECT_EQ(window().invalidation_count(SplashPart::Text2), c.repaint ? 0 : 1);
        EXPECT_GE(s.MinRepaintMs, 20);
    }
}

// StepCount and StepTotal survive between calls, so a loop can pass the total once and then only
// step. The percentages here follow from the two: 1 of 4 is 25, 2 of 4 is 50.
TEST_F(Splash, StepProgress) {
    TSplash s;
    s.Init("x");
    s.StepProgress(0, {.step = true});  // a fresh window: 1 of no total is 1 per cent
    EXPECT_EQ(s.StepCount, 1);
    EXPECT_EQ(s.StepTotal, 0);
    EXPECT_EQ(window().bar_percent[0], 1);

    // Passing a total without a step keeps the count at 1 but redraws against the new total.
    s.StepProgress(4);
    EXPECT_EQ(window().bar_percent[0], 25);
    s.StepProgress(0, {.step = true});
    EXPECT_EQ(window().bar_percent[0], 50);
    EXPECT_EQ(s.StepTotal, 4);
    // A reset clears the count and leaves the bar visible at 0; it does not hide it.
    s.StepProgress(0, {.reset = true});
    EXPECT_EQ(window().bar_percent[0], 0);
    EXPECT_TRUE(window().bar_visible[0]);
    s.StepProgress(10, {.step = true, .reset = true});  // reset first, then the step
    EXPECT_EQ(s.StepCount, 1);
    EXPECT_EQ(window().bar_percent[0], 10);
    s.StepProgress(-5, {.step = true});  // a total of 0 or less keeps the old one
    EXPECT_EQ(s.StepTotal, 10);
    EXPECT_EQ(window().bar_percent[0], 20);
}

// Idle time is measured from LastActivity. If the refusal text counted as activity, each attempt
// to close would restart the ten seconds and the window could never be closed by repeated tries.
TEST_F(Splash, UserCloseOnlyAfterTenIdleSeconds) {
    TSplash s;
    s.Init("x");
    const qint64 opened = s.LastActivity;

    clk->advance(5000);
    EXPECT_FALSE(window().request_close());
    EXPECT_EQ(window().text2, "Zaprtje dovolim po 10 sekundah (preteklo 5) nedelovanja...");
    EXPECT_EQ(s.LastActivity, opened);  // the refusal is no activity
    EXPECT_TRUE(s.Active);

    // 9999 ms have now passed; the message shows whole seconds cut off, so 9 and not 10.
    clk->advance(4999);
    EXPECT_FALSE(window().request_close());
    EXPECT_EQ(window().text2, "Zaprtje dovolim po 10 sekundah (preteklo 9) nedelovanja...");

    clk->advance(2001);
    EXPECT_TRUE(window().request_close());
    EXPECT_FALSE(s.Active);
    EXPECT_EQ(open_splash_count(), 0);
    EXPECT_FALSE(ui->busy_cursor());

    // The window is gone: updates change nothing, Done only restores the cursor.
    const QStringList texts = window().texts2;
    const int events = ui->events_processed();
    s.SetText("Še en korak", true);
    s.SetProgress(50, 100);
    s.StepProgress(0, {.step = true});
    EXPECT_EQ(window().texts2, texts);
    EXPECT_EQ(ui->events_processed(), events);
    // Closing has already cleared the cursor, so it is set again here to make the effect of Done()
    // visible.
    ui->set_busy_cursor(true);
    s.Done();
    EXPECT_FALSE(ui->busy_cursor());
    EXPECT_EQ(open_splash_count(), 0);
}

TEST_F(Splash, CancelQuestion) {
    TSplash s;
    s.Init("x", true);
    EXPECT_TRUE(s.CancelAllowed);
    EXPECT_EQ(window().cancel_buttons, 1);
    EXPECT_EQ(window().cancel_caption, "&Prekinitev");

    // Scripts a No for the next question only; the click after it gets the default answer.
    ui->answer_next(false);
    clk->advance(3000);
    window().click_cancel();
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().kind, MessageKind::Confirmation);
    EXPECT_EQ(ui->last_message().caption, "Potrdi");
    EXPECT_EQ(ui->last_message().text.trimmed(), "Ali zares prekinem?");
    EXPECT_TRUE(ui->last_message().default_yes);
    EXPECT_FALSE(s.Cancelled);
    // Answering counts as activity even when the answer is No, so the idle time starts again.
    EXPECT_EQ(s.LastActivity, clk->now_ms());

    clk->advance(1000);
    window().click_cancel();  // the default answer: Yes
    EXPECT_TRUE(s.Cancelled);
    EXPECT_EQ(s.LastActivity, clk->now_ms());
    // Once cancelled, a further click asks nothing: the message count stays at 2.
    window().click_cancel();
    EXPECT_EQ(ui->messages().size(), 2u);
}

TEST_F(Splash, AllowCancelAddsOneButton) {
    TSplash s;
    s.AllowCancel();  // before Init: only remembered
    EXPECT_TRUE(s.CancelAllowed);
    s.Init("x");
    // Init() overwrites the remembered permission with its own argument, which defaults to no
    // cancelling. AllowCancel() therefore has to come after Init() to have an effect.
    EXPECT_FALSE(s.CancelAllowed);
    EXPECT_EQ(window().cancel_buttons, 0);

    // Adding the button clears an old Cancelled flag, so a new run does not stop at once. When the
    // button already exists, the call changes neither the caption nor the flag, and a cancellation
    // already made is kept.
    s.Cancelled = true;
    s.AllowCancel();
    EXPECT_TRUE(s.CancelAllowed);
    EXPECT_EQ(window().cancel_buttons, 1);
    EXPECT_EQ(window().cancel_caption, "&Prekinitev");
    EXPECT_FALSE(s.Cancelled);

    s.Cancelled = true;
    s.AllowCancel("Ustavi");
    EXPECT_EQ(window().cancel_buttons, 1);
    EXPECT_EQ(window().cancel_caption, "&Prekinitev");
    EXPECT_TRUE(s.Cancelled);
}

// A window that loses activation asks for the focus back only while it is the newest open one.
// Otherwise two open windows would keep taking it from each other.
TEST_F(Splash, NewestWindowKeepsTheFocus) {
    TSplash older;
    older.Init("Arhiviranje");
    TSplash newer;
    newer.Init("Podjetje 1");
    test::RecordedSplash& a = *ui->splashes()[0];
    test::RecordedSplash& b = *ui->splashes()[1];

    const int a_focus = a.focus_requests;
    const int b_focus = b.focus_requests;
    a.deactivate();
    EXPECT_EQ(a.focus_requests, a_focus);
    b.deactivate();
    EXPECT_EQ(b.focus_requests, b_focus + 1);

    b.minimized = true;  // a minimised window comes back first
    b.deactivate();
    EXPECT_FALSE(b.minimized);
    EXPECT_EQ(b.focus_requests, b_focus + 2);

    // With the newer window closed, the older one becomes the newest and defends the focus again.
    newer.Done();
    a.deactivate();
    EXPECT_EQ(a.focus_requests, a_focus + 1);
}

// A failed restore closes the window out of the count during deactivate(). The later Done() finds
// it inactive and must not subtract a second time.
TEST_F(Splash, WindowThatCannotBeRestoredIsCountedOutOnce) {
    TSplash s;
    s.Init("x");
    window().minimized = true;
    window().restore_fails = true;
    window().deactivate();
    EXPECT_FALSE(s.Active);
    EXPECT_EQ(open_splash_count(), 0);
    s.SetText("y", true);
    EXPECT_FALSE(window().texts2.contains("y"));
    s.Done();
    EXPECT_EQ(open_splash_count(), 0);
}

TEST_F(Splash, ScriptedCancelClickStopsTheLoop) {
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "declined");
        // The message count below is expected to be 1 in each pass, so the question of the
        // previous pass has to go.
        ui->clear_messages();
        TSplash s;
        s.Init("Uvoz");
        s.AllowCancel();
        s.StepProgress(100);
        ui->click_cancel_on_events(confirm, 2);
        int done = 0;
        for (; done < 100 && !s.Cancelled; ++done) {
            // 25 ms exceeds the repaint interval, so each step repaints and processes events,
            // which gives the scripted click its chance to arrive.
            clk->advance(25);
            s.StepProgress(0, {.step = true});
        }
        EXPECT_EQ(ui->messages().size(), 1u);
        // The confirmed click lands during the third step: that step is still counted, then the
        // loop condition sees Cancelled. A declined click lets all 100 steps run.
        EXPECT_EQ(done, confirm ? 3 : 100);
        EXPECT_EQ(s.Cancelled, confirm);
        EXPECT_EQ(ui->pending_answers(), 0);
        s.Done();
    }
}

}  // namespace
}  // namespace zeter
