/*
 * Runs the progress windows of long jobs, from Init through text and bar updates to Done or a
 * close by the user. The time since LastActivity both limits how often a window is redrawn and
 * decides whether the user may close it. Open windows share a count and a list, which Init enters
 * and count_out leaves. Updates process pending events, so the cancel and close handlers can run
 * in the middle of them.
 */
#include "core/ui/splash.h"

#include "core/system/clock.h"
#include "core/ui/messages.h"
#include "core/ui/user_interaction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zeter {

namespace {

constexpr int kMinRepaintMs = 20;
constexpr int kBarRepaintMs = 20;
constexpr qint64 kCloseAfterIdleSeconds = 10;

int g_open_splash_count = 0;
bool g_cancel_on_request = false;
// The progress windows shown and not yet closed.
std::vector<TSplash*> g_active;

// Ties go to the even number: 2.5 gives 2 and 3.5 gives 4. NaN and minus infinity give 0. The
// limits are checked before the cast, because converting a double outside the range of int is
// undefined.
int round_half_even(double value) {
    if (!std::isfinite(value))
        return value > 0 ? std::numeric_limits<int>::max() : 0;
    const double r = std::nearbyint(value);  // the default rounding mode: ties to even
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

qint64 now() { return clock().now_ms(); }

}  // namespace

int& open_splash_count() { return g_open_splash_count; }
bool splash_open() { return g_open_splash_count > 0; }

void set_splash_cancel_on_request(bool cancel) {
    g_cancel_on_request = cancel;
    if (!cancel) return;
    // Reaches the windows already open; Init and AllowCancel apply the flag to later ones.
    for (TSplash* splash : g_active)
        if (splash->CancelAllowed) splash->Cancelled = true;
}

int splash_percentage(double position, double maximum) {
    // Position 1 of 8 is 12.5 and gives 12. A maximum that rounds to 0 makes the position itself
    // the percentage. The result can pass 100, as 3 of 2 gives 150; the Qt view clamps it.
    if (round_half_even(std::fabs(maximum)) > 0)
        return round_half_even(std::fabs(position * 100.0 / maximum));
    return round_half_even(std::fabs(position));
}

TSplash::~TSplash() {
    if (Active || view_)
        Done();
    std::erase(g_active, this);
}

void TSplash::Init(const QString& text, bool cancel_allowed) {
    // A window the user closed is no longer Active but still has its view, so both are tested.
    if (Active || view_)
        Done();
    UserInteraction& ui = user_interaction();
    view_ = ui.create_splash_view(*this);
    view_->set_text(text.isEmpty() ? QStringLiteral("Potrpi, delam !!!") : text);
    view_->set_text2(QString());
    view_->set_bar(0, false, 0);
    view_->set_bar(1, false, 0);

    Cancelled = false;
    CancelAllowed = cancel_allowed;
    if (cancel_allowed)
        view_->add_cancel_button(QStringLiteral("&Prekinitev"));

    ui.set_busy_cursor(true);
    view_->show();
    ui.process_events();

    // open_splash_count hands out a reference, so other code can have set the count below zero.
    if (g_open_splash_count < 0)
        g_open_splash_count = 0;
    // The window's place in the stack: with two open, the first has 1 and the count is 2, so
    // deactivated lets only the second take the focus back.
    Sequence = ++g_open_splash_count;

    Active = true;
    g_active.push_back(this);
    if (cancel_allowed && g_cancel_on_request) Cancelled = true;
    LastActivity = now();
    MinRepaintMs = kMinRepaintMs;
    StepCount = 0;
}

void TSplash::SetText(const QString& text, bool force) {
    if (!Active)
        return;
    UserInteraction& ui = user_interaction();
    view_->take_focus();
    ui.set_busy_cursor(true);
    view_->set_text2(text);
    if (MinRepaintMs < kMinRepaintMs)
        MinRepaintMs = kMinRepaintMs;
    // At 20 ms or less the drawing is only queued and LastActivity stays, so the wait runs from
    // the last full update; at 21 ms the events are processed and the text is painted.
    if (!force && now() - LastActivity <= MinRepaintMs) {
        view_->refresh(SplashPart::Text2, false);
        return;
    }
    ui.process_events();
    // The events may have closed the window (the user's close after ten idle seconds).
    if (view_)
        view_->refresh(SplashPart::Text2, true);
    LastActivity = now();
}

void TSplash::SetProgress(double position, double maximum) { set_bar_progress(0, position, maximum); }
void TSplash::SetProgress2(double position, double maximum) { set_bar_progress(1, position, maximum); }

void TSplash::set_bar_progress(int bar, double position, double maximum) {
    // Position -1 means hide the bar, which also works when the window is no longer Active.
    const bool shown = std::fabs(position - (-1.0)) > 0.00001;
    const int percent = splash_percentage(position, maximum);
    if (!Active) {
        if (!shown && view_)
            view_->set_bar(bar, false, 0);
        return;
    }
    UserInteraction& ui = user_interaction();
    view_->take_focus();
    ui.set_busy_cursor(true);
    view_->set_bar(bar, shown, shown ? percent : 0);
    const SplashPart part = bar == 0 ? SplashPart::Meter : SplashPart::Meter2;
    // The last step is painted even within the 20 ms, or the bar could be left short of its end.
    const bool at_end = (maximum > 0 && position == maximum) || (maximum == 0 && position == 100);
    if (now() - LastActivity > kBarRepaintMs || !shown || at_end) {
        ui.process_events();
        if (view_)
            view_->refresh(part, true);
        LastActivity = now();
    } else {
        view_->refresh(part, false);
    }
}

void TSplash::StepProgress(int total, SplashStep how) {
    // Reset comes before step, so asking for both gives 1. A total of 0 keeps the earlier one: the
    // third step of 4 shows 75.
    if (how.reset) StepCount = 0;
    if (how.step) ++StepCount;
    if (total > 0 && total != StepTotal)
        StepTotal = total;
    SetProgress(StepCount, StepTotal);
}

void TSplash::AllowCancel(const QString& caption) {
    CancelAllowed = true;
    if (Active && !view_->has_cancel_button()) {
        view_->add_cancel_button(caption);
        Cancelled = g_cancel_on_request;
    }
}

void TSplash::Done() {
    user_interaction().set_busy_cursor(false);
    // After a close by the user the window is already counted out, so the count must not drop
    // again.
    if (Active)
        count_out();
    view_.reset();
}

void TSplash::count_out() {
    --g_open_splash_count;
    Active = false;
    std::erase(g_active, this);
}

// A close request while the question waits closes it, and is itself the confirmation.
void TSplash::cancel_clicked() {
    // The question runs while events go on, so Asking keeps a second click from opening another
    // one.
    if (Cancelled || Asking) return;
    Asking = true;
    const bool confirmed = ask_confirmation(QStringLiteral("Ali zares prekinem?"), QString(), true);
    Asking = false;
    // Keeps a cancellation that was set while the question was open, even if the answer is no.
    Cancelled = Cancelled || confirmed;
    LastActivity = now();
}

bool TSplash::close_requested() {
    if (!Active)
        return true;
    // Whole seconds, rounded down: 9999 ms counts as 9 and is refused, 10000 ms is allowed.
    const qint64 elapsed = (now() - LastActivity) / 1000;
    if (elapsed < kCloseAfterIdleSeconds) {
        const qint64 before = LastActivity;
        SetText(QStringLiteral("Zaprtje dovolim po 10 sekundah (preteklo ") + QString::number(elapsed) +
                    QStringLiteral(") nedelovanja..."),
                false);
        // SetText may have renewed the time; putting it back keeps repeated close attempts from
        // prolonging the wait.
        LastActivity = before;
        return false;
    }
    user_interaction().set_busy_cursor(false);
    // The view stays until Done, since this runs inside the window's own close event.
    count_out();
    return true;
}

void TSplash::deactivated() {
    if (!Active || !view_)
        return;
    // A window that cannot be brought back is treated as gone, so that it is counted
    // out exactly once.
    if (view_->is_minimized() && !view_->restore_normal()) {
        count_out();
        return;
    }
    if (view_->is_visible() && Sequence == g_open_splash_count)
        view_->take_focus();
}

}  // namespace zeter
