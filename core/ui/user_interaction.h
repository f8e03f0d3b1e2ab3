#pragma once
// The one road of every message box, progress window and event processing of the
// core library. The program installs the Qt dialogs, batch runs a text log that never
// opens a modal window, tests a recorder that they script.

#include "core/ui/messages.h"

#include <memory>

namespace zeter {

class SplashEvents;
class SplashView;

class UserInteraction {
public:
    virtual ~UserInteraction() = default;

    // Shows a prepared box; true when a confirmation was answered Yes (the value is
    // meaningless for the other kinds).
    virtual bool show_message(const MessageRequest& request) = 0;
    // The window of a progress window; events outlives the view.
    virtual std::unique_ptr<SplashView> create_splash_view(SplashEvents& events) = 0;
    // Processes pending window messages (the user's clicks while an operation runs).
    virtual void process_events() = 0;
    // The screen cursor: busy (the SQL-wait cursor) or the default.
    virtual void set_busy_cursor(bool busy) = 0;
    // Asks the application to end (a fatal error); returns at once.
    virtual void request_quit() = 0;
};

// The installed implementation. Before anything is installed: the windows of the
// registered maker (the program's start-up registers the Qt dialogs, which answer only on
// a platform with a screen), else the batch log.
UserInteraction& user_interaction();
// Installs an implementation and returns the previous one (nullptr when none had been
// installed or made yet). nullptr restores the default.
std::unique_ptr<UserInteraction> set_user_interaction(std::unique_ptr<UserInteraction> ui);
// Whether user_interaction() is the batch log (made by default or installed).
bool batch_user_interaction_in_use();
// The default described above, freshly made.
std::unique_ptr<UserInteraction> make_default_user_interaction();

// The maker of the window implementation; it answers nullptr where no screen is. A
// program without windows registers none and so links no window library.
using WindowUserInteractionMaker = std::unique_ptr<UserInteraction> (*)();
// Returns the previous maker.
WindowUserInteractionMaker set_window_user_interaction_maker(WindowUserInteractionMaker maker);

// Ends the application's main event loop with exit code 1: at once when it runs, else
// as soon as it starts. Without an application nothing happens.
void request_application_quit();

}  // namespace zeter
