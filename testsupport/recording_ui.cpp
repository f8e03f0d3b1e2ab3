/*
 * Stands in for the user interface during tests: message boxes are answered at once and stored,
 * and progress windows exist as plain records. A view made here writes what the program displays
 * into a RecordedSplash that the recorder holds too, so a test can still read it after the view is
 * gone. User actions go the other way, from the record through its events pointer into the
 * program. A scripted cancel click is armed first and played by process_events, so it arrives
 * while the program pumps events.
 */
#include "testsupport/recording_ui.h"

#include <utility>

namespace zeter::test {

namespace {

class RecordingSplashView : public SplashView {
public:
    RecordingSplashView(std::shared_ptr<RecordedSplash> record, SplashEvents& events)
        : record_(std::move(record)) {
        // A plain pointer without ownership: the caller's events object must live at least as long
        // as this view.
        record_->events = &events;
    }
    ~RecordingSplashView() override {
        // The recorder still shares this record, so a test may play a user action later; with
        // these fields reset the action does nothing instead of calling into an object that may be
        // gone.
        record_->open = false;
        record_->events = nullptr;
    }

    void set_text(const QString& text) override {
        if (record_->open)
            record_->text = text;
    }
    void set_text2(const QString& text) override {
        if (!record_->open)
            return;
        record_->text2 = text;
        record_->texts2.push_back(text);
    }
    void set_bar(int bar, bool visible, int percent) override {
        if (!record_->open)
            return;
        // Bar 0 uses slot 0 and every other number slot 1, which keeps the index inside the
        // two-element arrays.
        const auto i = static_cast<std::size_t>(bar == 0 ? 0 : 1);
        record_->bar_visible[i] = visible;
        record_->bar_percent[i] = percent;
        // Hidden updates change bar_percent but stay out of the history: 40 set while hidden, then
        // 50 while visible, leaves the history as {50}.
        if (visible)
            record_->bar_positions[i].push_back(percent);
    }
    void refresh(SplashPart part, bool repaint_now) override {
        if (!record_->open)
            return;
        auto& counts = repaint_now ? record_->repaints : record_->invalidations;
        ++counts[static_cast<std::size_t>(part)];
    }
    void add_cancel_button(const QString& caption) override {
        if (!record_->open)
            return;
        record_->cancel_caption = caption;
        ++record_->cancel_buttons;
    }
    bool has_cancel_button() const override { return record_->open && record_->cancel_buttons > 0; }
    void show() override { record_->shown = record_->open; }
    void take_focus() override {
        if (record_->open)
            ++record_->focus_requests;
    }
    bool is_visible() const override { return record_->open && record_->shown && !record_->minimized; }
    bool is_minimized() const override { return record_->open && record_->minimized; }
    bool restore_normal() override {
        if (!record_->open || record_->restore_fails)
            return false;
        record_->minimized = false;
        return true;
    }

private:
    std::shared_ptr<RecordedSplash> record_;
};

}  // namespace

void RecordedSplash::click_cancel() {
    if (open && events && cancel_buttons > 0)
        events->cancel_clicked();
}

QString unwrapped(const QString& text) {
    QString out = text;
    out.remove(QStringLiteral("\r\n"));
    return out;
}

bool RecordedSplash::request_close() {
    if (!open || !events)
        return false;
    // The program may refuse the close; the window then stays open and later actions still reach
    // it.
    if (!events->close_requested())
        return false;
    open = false;  // the close frees the window; the view object lives on until Done
    return true;
}

void RecordedSplash::deactivate() {
    if (open && events)
        events->deactivated();
}

bool RecordingUserInteraction::show_message(const MessageRequest& request) {
    RecordedMessage m;
    m.kind = request.kind;
    m.caption = request.caption;
    m.text = request.text;
    m.default_yes = request.default_yes;
    for (const auto& splash : splashes_) m.open_progress_windows += splash->open ? 1 : 0;
    if (request.kind == MessageKind::Confirmation) {
        if (answers_.empty()) {
            m.answer = request.default_yes;
        } else {
            m.answer = answers_.front();
            answers_.pop_front();
        }
    }
    // Stored for every kind of box; where nothing was asked, answer keeps its initial false.
    messages_.push_back(m);
    return m.answer;
}

std::unique_ptr<SplashView> RecordingUserInteraction::create_splash_view(SplashEvents& events) {
    auto record = std::make_shared<RecordedSplash>();
    record_splash(record);
    return std::make_unique<RecordingSplashView>(record, events);
}

void RecordingUserInteraction::click_cancel_on_events(bool confirm, int skip) {
    cancel_pending_ = true;
    cancel_confirm_ = confirm;
    cancel_skip_ = skip;
}

QStringList RecordingUserInteraction::take_message_texts() {
    QStringList texts;
    for (const RecordedMessage& m : messages_)
        texts << m.text.trimmed();
    messages_.clear();
    return texts;
}

void RecordingUserInteraction::click_cancel_when(std::function<bool()> when, bool confirm) {
    cancel_when_ = std::move(when);
    cancel_when_confirm_ = confirm;
}

void RecordingUserInteraction::process_events() {
    ++events_processed_;
    // The condition is dropped before the click is armed, so it fires once. With no skip, the
    // click can follow within this same call.
    if (cancel_when_ && cancel_when_()) {
        cancel_when_ = {};
        click_cancel_on_events(cancel_when_confirm_);
    }
    if (!cancel_pending_)
        return;
    // The newest window with a cancel button gets the click.
    for (auto it = splashes_.rbegin(); it != splashes_.rend(); ++it) {
        RecordedSplash& splash = **it;
        if (!splash.open || !splash.events || splash.cancel_buttons == 0)
            continue;
        // A skip is spent only on a call that finds a clickable window: with skip 2, two such
        // calls return here and the third clicks.
        if (cancel_skip_ > 0) {
            --cancel_skip_;
            return;
        }
        // Disarmed before the click, because the click runs program code that may process events
        // again and would otherwise be clicked a second time.
        cancel_pending_ = false;
        const std::size_t before = answers_.size();
        // Placed in front so that the click's own question takes it before answers queued earlier.
        // With one answer queued the size goes from 1 to 2; a question brings it back to 1, while
        // 2 afterwards means the extra answer must be removed.
        answers_.push_front(cancel_confirm_);
        splash.click_cancel();
        if (answers_.size() > before)  // the click asked nothing (already cancelled)
            answers_.pop_front();
        return;
    }
}

void RecordingUserInteraction::set_busy_cursor(bool busy) { busy_cursor_ = busy; }

RecordingUiGuard::RecordingUiGuard() : RecordingUiGuard(std::make_unique<RecordingUserInteraction>()) {}

// The raw pointer must be taken before the move empties recorder; the members are initialised in
// their declared order, recorder_ first.
RecordingUiGuard::RecordingUiGuard(std::unique_ptr<RecordingUserInteraction> recorder)
    : recorder_(recorder.get()), previous_(set_user_interaction(std::move(recorder))) {}

RecordingUiGuard::~RecordingUiGuard() {
    set_user_interaction(std::move(previous_));
    clear_termination_request();
}

}  // namespace zeter::test
