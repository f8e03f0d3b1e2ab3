/*
 * Holds the one installed UserInteraction and creates it lazily: user_interaction() asks the
 * window maker when nothing is installed, then falls back to the batch log. A cached flag tells
 * whether the batch log is installed and is refreshed after each change of the pointer. Quit
 * requests reach the Qt event loop directly or through a queued call.
 */
#include "core/ui/user_interaction.h"

#include "core/registration/registration_points.h"
#include "core/ui/batch_user_interaction.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <utility>

namespace zeter {

namespace {

std::unique_ptr<UserInteraction>& installed() {
    static std::unique_ptr<UserInteraction> ui;
    return ui;
}

// Whether the installed one is the batch log: asked at every statement.
bool& installed_is_batch() {
    static bool batch = false;
    return batch;
}

// The cast of a null pointer gives null, so the flag is false while nothing is installed.
void note_installed() { installed_is_batch() = dynamic_cast<BatchUserInteraction*>(installed().get()) != nullptr; }

WindowUserInteractionMaker& window_maker() {
    static WindowUserInteractionMaker maker = nullptr;
    return maker;
}

[[maybe_unused]] const bool g_window_maker_enrolled =
    enrol_registration_point("user_interaction.windows", [] { return window_maker() != nullptr; });

// Posted again and again until an event loop runs, then ends it: an exit requested
// before the main loop starts would otherwise be forgotten by exec().
void quit_when_loop_runs() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (app->thread()->loopLevel() > 0) {
        QCoreApplication::exit(1);
        return;
    }
    QMetaObject::invokeMethod(app, &quit_when_loop_runs, Qt::QueuedConnection);
}

}  // namespace

std::unique_ptr<UserInteraction> make_default_user_interaction() {
    if (WindowUserInteractionMaker maker = window_maker())
        if (std::unique_ptr<UserInteraction> ui = maker())
            return ui;
    return std::make_unique<BatchUserInteraction>();
}

WindowUserInteractionMaker set_window_user_interaction_maker(WindowUserInteractionMaker maker) {
    return std::exchange(window_maker(), maker);
}

UserInteraction& user_interaction() {
    std::unique_ptr<UserInteraction>& ui = installed();
    if (!ui) {
        ui = make_default_user_interaction();
        note_installed();
    }
    return *ui;
}

bool batch_user_interaction_in_use() {
    // Makes the default first if nothing is installed; without this call the flag would still read
    // false.
    user_interaction();
    return installed_is_batch();
}

std::unique_ptr<UserInteraction> set_user_interaction(std::unique_ptr<UserInteraction> ui) {
    // The caller owns the old object from here on; references that user_interaction() gave out
    // earlier die with it.
    std::unique_ptr<UserInteraction> previous = std::exchange(installed(), std::move(ui));
    note_installed();
    return previous;
}

void request_application_quit() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The thread test comes first because loopLevel() may only be called on the thread itself;
    // other threads always queue.
    if (QThread::currentThread() == app->thread() && app->thread()->loopLevel() > 0)
        QCoreApplication::exit(1);
    else
        QMetaObject::invokeMethod(app, &quit_when_loop_runs, Qt::QueuedConnection);
}

}  // namespace zeter
