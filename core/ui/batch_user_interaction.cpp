/*
 * Turns message boxes and progress texts into single log lines. They all pass through log, which
 * flattens the text and hands it to the sink or, without one, to standard error. A progress view
 * made here keeps a reference to its BatchUserInteraction and logs through it, so that object must
 * outlive the view.
 */
#include "core/ui/batch_user_interaction.h"

#include "core/ui/splash_view.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <mutex>
#include <utility>

namespace zeter {

namespace {

// The lines of a text on one line, empty ones left out.
QString lines_joined_by_slash(const QString& text) {
    QString s = text;
    // CR LF is replaced first, so that a pair counts as one break and only a lone CR turns into a
    // blank: "a\r\n\r\nb\rc" becomes "a / b c".
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    QStringList lines;
    for (const QString& line : s.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) lines << line;
    // Only the end is trimmed: the padding of box texts goes, while the two-blank indent of
    // progress lines stays.
    QString joined = lines.join(QLatin1String(" / "));
    while (!joined.isEmpty() && joined.back().isSpace()) joined.chop(1);
    return joined;
}

void write_to_stderr(const QString& line) {
    static std::mutex mutex;
    const QByteArray bytes = line.toUtf8() + '\n';
    // Held over write and flush, so that lines logged by several threads do not mix.
    std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// A progress window that only logs its first line and the changes of its second line
// at the moments the window would repaint.
class BatchSplashView : public SplashView {
public:
    explicit BatchSplashView(const BatchUserInteraction& ui) : ui_(ui) {}

    void set_text(const QString& text) override {
        text_ = text;
        // A text set before show is logged by show itself; after that each call logs, even with
        // the same text.
        if (shown_)
            ui_.log(QStringLiteral("Obvestilo: ") + text_);
    }
    void set_text2(const QString& text) override { text2_ = text; }
    void set_bar(int, bool, int) override {}
    void refresh(SplashPart part, bool repaint_now) override {
        if (part != SplashPart::Text2 || !repaint_now || text2_ == logged_text2_)
            return;
        // Remembered even when blank, so that a text coming back after a blank one is logged
        // again: "A", "", "A" gives two lines.
        logged_text2_ = text2_;
        if (!text2_.trimmed().isEmpty())
            ui_.log(QStringLiteral("  ") + text2_);
    }
    void add_cancel_button(const QString&) override {}
    bool has_cancel_button() const override { return false; }
    void show() override {
        shown_ = true;
        ui_.log(QStringLiteral("Obvestilo: ") + text_);
    }
    void take_focus() override {}
    bool is_visible() const override { return false; }
    bool is_minimized() const override { return false; }
    bool restore_normal() override { return true; }

private:
    const BatchUserInteraction& ui_;
    QString text_;
    QString text2_;
    QString logged_text2_;
    bool shown_ = false;
};

}  // namespace

QString batch_message_line(const MessageRequest& request, bool answer) {
    // The text as written, not as a box's width broke it: a path or a word stays whole.
    const QString& text = request.unwrapped.isEmpty() ? request.text : request.unwrapped;
    QString line = request.caption + QStringLiteral(": ") + lines_joined_by_slash(text);
    if (request.kind == MessageKind::Confirmation) line += answer ? QStringLiteral(" -> Da") : QStringLiteral(" -> Ne");
    return line;
}

BatchUserInteraction::BatchUserInteraction(LogSink sink) : sink_(std::move(sink)) {}

void BatchUserInteraction::log(const QString& line) const {
    const QString text = lines_joined_by_slash(line);
    if (sink_)
        sink_(text);
    else
        write_to_stderr(text);
}

bool BatchUserInteraction::show_message(const MessageRequest& request) {
    // For the other kinds the value is a mere filler: it is neither logged nor returned, and the
    // result is false. An ask_ok request has default_yes off, so it logs "-> Ne" and returns
    // false.
    const bool answer = request.kind == MessageKind::Confirmation ? request.default_yes : true;
    log(batch_message_line(request, answer));
    return request.kind == MessageKind::Confirmation && answer;
}

std::unique_ptr<SplashView> BatchUserInteraction::create_splash_view(SplashEvents&) {
    return std::make_unique<BatchSplashView>(*this);
}

void BatchUserInteraction::process_events() {
    // Timers and sockets of a batch run still need their events.
    QCoreApplication* app = QCoreApplication::instance();
    // Calls from a worker thread, or without an application, do nothing.
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
}

void BatchUserInteraction::set_busy_cursor(bool) {}

void BatchUserInteraction::request_quit() { request_application_quit(); }

}  // namespace zeter
