#pragma once
// The user interaction of the desktop program: Qt message boxes with the system's
// Slovenian buttons, the progress window as a Qt window, the wait cursor.

#include "core/ui/user_interaction.h"

class QFontMetrics;
class QMessageBox;

namespace zeter {

class QtUserInteraction : public UserInteraction {
public:
    bool show_message(const MessageRequest& request) override;
    std::unique_ptr<SplashView> create_splash_view(SplashEvents& events) override;
    void process_events() override;
    void set_busy_cursor(bool busy) override;
    void request_quit() override;
};

// The Qt dialogs when a QApplication runs on a platform with a screen a user could answer
// a box on, else nullptr: the window maker the program's start-up registers.
std::unique_ptr<UserInteraction> make_qt_user_interaction_on_screen();

// The Qt progress window alone, for implementations that record messages but draw
// real windows.
std::unique_ptr<SplashView> create_qt_splash_view(SplashEvents& events);

// Fills a message box for a request: icon, caption, text, buttons "&V redu" or
// "&Da"/"&Ne" and the default button. Exposed for the tests of the dialog.
// The widest a line of a box's text runs before it wraps.
int message_line_width(const QFontMetrics& metrics);
void prepare_message_box(QMessageBox& box, const MessageRequest& request);

}  // namespace zeter
