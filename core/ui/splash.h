#pragma once
// TSplash: the busy and progress window of long operations. The operation keeps running
// on the user-interface thread; the update calls process pending events (throttled), so
// the user's cancel click and its question run inside the caller's loop. Callers poll
// Cancelled between steps.
//
//   TSplash splash;
//   splash.Init("Berem podjetja");
//   splash.AllowCancel();
//   splash.StepProgress(count);
//   for (...) { ...; splash.StepProgress(0, {.step = true}); if (splash.Cancelled) break; }
//   splash.Done();

#include "core/ui/splash_view.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace zeter {

// Number of progress windows open right now.
int& open_splash_count();
// True while at least one progress window is open.
bool splash_open();

// A close request from outside: every open progress window that offers its cancel, and
// every one that offers it from now on, is cancelled as by a confirmed question, so that
// its work stops at its next step. False again for tests.
void set_splash_cancel_on_request(bool cancel);

// What a counter step does before the bar is drawn: the count is reset first, then stepped.
struct SplashStep {
    bool step = false;
    bool reset = false;
};

class TSplash : private SplashEvents {
public:
    TSplash() = default;
    TSplash(const TSplash&) = delete;
    TSplash& operator=(const TSplash&) = delete;
    virtual ~TSplash();

    // Builds and shows the window; an empty text is "Potrpi, delam !!!". A window still
    // open from an earlier Init is closed first.
    void Init(const QString& text = {}, bool cancel_allowed = false);
    // The second text line; repainted at once when forced, else at most once per MinRepaintMs.
    void SetText(const QString& text, bool force = false);
    // Position as a percentage of maximum on the first / second bar; -1 hides the bar.
    void SetProgress(double position, double maximum);
    void SetProgress2(double position, double maximum);
    // Counter progress on the first bar; a total of 0 or less keeps the old one.
    void StepProgress(int total, SplashStep how = {});
    // Offers the cancel button (once) while the window is open.
    void AllowCancel(const QString& caption = QStringLiteral("&Prekinitev"));
    // Closes the window; harmless when it is already closed.
    void Done();

    bool Cancelled = false;      // the user confirmed the cancel question
    bool Asking = false;         // the cancel question is open
    bool CancelAllowed = false;
    bool Active = false;         // shown and not yet closed
    qint64 Sequence = 0;         // open_splash_count right after this window was counted in
    qint64 LastActivity = 0;     // clock() time of the last repaint or answered question
    qint32 StepTotal = 0;
    qint32 StepCount = 0;
    qint32 MinRepaintMs = 20;    // never below 20

    // The window's view while it exists (tests and callers that draw more).
    SplashView* view() const { return view_.get(); }

private:
    void cancel_clicked() override;
    bool close_requested() override;
    void deactivated() override;

    void set_bar_progress(int bar, double position, double maximum);
    void count_out();

    std::unique_ptr<SplashView> view_;
};

using PTSplash = TSplash*;

// The percentage a bar shows for position of maximum (rounded half to even); a maximum
// that rounds to 0 takes the position itself as the percentage.
int splash_percentage(double position, double maximum);

}  // namespace zeter
