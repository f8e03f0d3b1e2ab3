#pragma once
// A user interaction that tests install: it records every box and progress window,
// answers questions from a scripted queue (else with the default button) and can play
// the user's cancel click. Nothing is drawn.

#include "core/ui/splash_view.h"
#include "core/ui/user_interaction.h"

#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace zeter::test {

// A box's text without the line breaks its wrapping put in (at blanks, or inside a long
// word such as a path): what to match a part holding a path, a name or a phrase against.
QString unwrapped(const QString& text);

struct RecordedMessage {
    MessageKind kind = MessageKind::Information;
    QString caption;
    QString text;  // as the box would show it: wrapped, translated, padded
    bool default_yes = true;
    bool answer = false;  // what the recorder answered (confirmations)
    int open_progress_windows = 0;  // the progress windows open when it showed
};

// One progress window as the recorder saw it.
struct RecordedSplash {
    QString text;               // first line
    QString text2;              // second line now
    QStringList texts2;         // every second line set, in order
    std::array<bool, 2> bar_visible{};
    std::array<int, 2> bar_percent{};
    std::array<std::vector<int>, 2> bar_positions;  // every percentage set while shown
    std::array<int, 3> repaints{};                  // per SplashPart: repainted at once
    std::array<int, 3> invalidations{};             // per SplashPart: only marked
    QString cancel_caption;
    int cancel_buttons = 0;  // how many cancel buttons were made
    bool shown = false;
    bool open = true;        // the window exists (Done or the user's close end it)
    int focus_requests = 0;

    // Window state a test may set before it plays the deactivation.
    bool minimized = false;
    bool restore_fails = false;

    // The user's actions; each does nothing once the window is gone.
    void click_cancel();
    bool request_close();  // Alt+F4: true when the window closed
    void deactivate();

    int repaint_count(SplashPart part) const { return repaints[static_cast<int>(part)]; }
    int invalidation_count(SplashPart part) const { return invalidations[static_cast<int>(part)]; }

    SplashEvents* events = nullptr;  // set while its view exists
};

class RecordingUserInteraction : public UserInteraction {
public:
    bool show_message(const MessageRequest& request) override;
    std::unique_ptr<SplashView> create_splash_view(SplashEvents& events) override;
    void process_events() override;
    void set_busy_cursor(bool busy) override;
    void request_quit() override { ++quit_requests_; }

    // Answers for the next confirmations, in order; without one the default answers.
    void answer_next(bool yes) { answers_.push_back(yes); }
    // The next event processing while a progress window offers a cancel button clicks
    // it (after skipping `skip` such processings); its question is answered `confirm`.
    void click_cancel_on_events(bool confirm = true, int skip = 0);
    // The same at the first event processing at which when() holds.
    void click_cancel_when(std::function<bool()> when, bool confirm = true);

    const std::vector<RecordedMessage>& messages() const { return messages_; }
    const RecordedMessage& last_message() const { return messages_.back(); }
    const std::vector<std::shared_ptr<RecordedSplash>>& splashes() const { return splashes_; }
    RecordedSplash& last_splash() const { return *splashes_.back(); }
    int events_processed() const { return events_processed_; }
    bool busy_cursor() const { return busy_cursor_; }
    int quit_requests() const { return quit_requests_; }
    int pending_answers() const { return static_cast<int>(answers_.size()); }
    void clear_messages() { messages_.clear(); }
    // The texts of the boxes shown so far, trimmed; the record starts afresh.
    QStringList take_message_texts();

protected:
    void record_splash(const std::shared_ptr<RecordedSplash>& splash) { splashes_.push_back(splash); }

private:
    std::vector<RecordedMessage> messages_;
    std::vector<std::shared_ptr<RecordedSplash>> splashes_;
    std::deque<bool> answers_;
    int events_processed_ = 0;
    bool busy_cursor_ = false;
    int quit_requests_ = 0;
    bool cancel_pending_ = false;
    bool cancel_confirm_ = true;
    int cancel_skip_ = 0;
    std::function<bool()> cancel_when_;
    bool cancel_when_confirm_ = true;
};

// Installs a recorder for the scope and restores the previous interaction after it.
class RecordingUiGuard {
public:
    RecordingUiGuard();
    explicit RecordingUiGuard(std::unique_ptr<RecordingUserInteraction> recorder);
    ~RecordingUiGuard();
    RecordingUiGuard(const RecordingUiGuard&) = delete;
    RecordingUiGuard& operator=(const RecordingUiGuard&) = delete;

    RecordingUserInteraction& ui() const { return *recorder_; }
    RecordingUserInteraction* operator->() const { return recorder_; }

private:
    RecordingUserInteraction* recorder_;
    std::unique_ptr<UserInteraction> previous_;
};

}  // namespace zeter::test
