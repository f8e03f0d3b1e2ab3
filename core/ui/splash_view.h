#pragma once
// The drawing side of the progress window. TSplash keeps the logic (throttling, the
// close rule, the cancel question); a view only shows what it is told and reports the
// user's actions back. Views are created by the installed UserInteraction.

#include <QString>

namespace zeter {

// What a view reports back to its progress window. Called on the user-interface thread,
// usually from inside the event processing that TSplash itself starts.
class SplashEvents {
public:
    virtual void cancel_clicked() = 0;
    // The user asks to close the window (Alt+F4). True: the window may close; the view
    // then frees its window itself.
    virtual bool close_requested() = 0;
    // The window lost the activation.
    virtual void deactivated() = 0;

protected:
    ~SplashEvents() = default;
};

enum class SplashPart { Text2 = 0, Meter = 1, Meter2 = 2 };

class SplashView {
public:
    virtual ~SplashView() = default;  // frees the window when it still exists

    virtual void set_text(const QString& text) = 0;   // first line (the operation)
    virtual void set_text2(const QString& text) = 0;  // second line (the current step)
    // bar: 0 is the first bar ("METER"), 1 the second ("METER2"); percent 0..100 and more.
    virtual void set_bar(int bar, bool visible, int percent) = 0;
    // Repaints the part now, or only marks it for the next repaint.
    virtual void refresh(SplashPart part, bool repaint_now) = 0;
    virtual void add_cancel_button(const QString& caption) = 0;
    virtual bool has_cancel_button() const = 0;

    virtual void show() = 0;
    virtual void take_focus() = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_minimized() const = 0;
    // Back from minimised to normal; false when that failed.
    virtual bool restore_normal() = 0;
};

}  // namespace zeter
