#pragma once
// The user interaction of unattended runs: every box becomes one log line, every
// question is answered with its default button, progress windows only log. No window
// is ever opened.

#include "core/ui/user_interaction.h"

#include <QString>

#include <functional>

namespace zeter {

class BatchUserInteraction : public UserInteraction {
public:
    using LogSink = std::function<void(const QString& line)>;

    // Without a sink the lines go to standard error.
    explicit BatchUserInteraction(LogSink sink = {});

    bool show_message(const MessageRequest& request) override;
    std::unique_ptr<SplashView> create_splash_view(SplashEvents& events) override;
    void process_events() override;
    void set_busy_cursor(bool busy) override;
    void request_quit() override;

    // One log line: line breaks become " / ", trailing blanks are dropped.
    void log(const QString& line) const;

private:
    LogSink sink_;
};

// A box as one line, e.g. "Napaka: Datoteka ne obstaja!" or "Potrdi: Ali zares? -> Da".
QString batch_message_line(const MessageRequest& request, bool answer);

}  // namespace zeter
