#include "core/ui/messages.h"

#include "core/ui/message_marks.h"
#include "core/ui/ui_text_hook.h"
#include "core/ui/user_interaction.h"

#include <atomic>

namespace zeter {

namespace {

constexpr int kLineWidth = 160;      // longest line of a box
constexpr int kMaxBreakBack = 30;    // a break never moves back further than this
constexpr int kMinBoxTextLength = 70;
std::atomic<bool> g_termination_requested{false};

// Break position (1-based count of characters kept) of a line longer than the width:
// the last blank at or before the width, looking back 30 characters first. A word or a
// path is never cut: without such a blank the line breaks at an earlier blank, else at
// the first blank after the width, else not at all (the line's length).
int break_position(const QString& line) {
    const int first = line.indexOf(QLatin1Char(' '), kLineWidth - kMaxBreakBack - 1) + 1;
    if (first == 0 || first > kLineWidth) {
        const int before = line.lastIndexOf(QLatin1Char(' '), kLineWidth - 1) + 1;
        if (before > 0) return before;
        const int after = line.indexOf(QLatin1Char(' '), kLineWidth) + 1;
        return after > 0 ? after : int(line.size());
    }
    int pos = first;
    for (;;) {
        const int next = line.indexOf(QLatin1Char(' '), pos) + 1;
        if (next == 0 || next > kLineWidth)
            return pos;
        pos = next;
    }
}

std::atomic<MessageWaitObserver> g_wait_observer{nullptr};

// The box, with the observer told while it waits.
bool show_request(const MessageRequest& request) {
    const MessageWaitObserver observer = g_wait_observer;
    if (observer) observer(true);
    const bool answer = user_interaction().show_message(request);
    if (observer) observer(false);
    return answer;
}

bool show_box(MessageKind kind, const QString& caption, const QString& text, const QString& unwrapped,
              bool default_yes = true) {
    MessageRequest request;
    request.kind = kind;
    request.caption = caption;
    request.text = text;
    request.unwrapped = unwrapped;
    request.default_yes = default_yes;
    return show_request(request);
}

// Information, warning and confirmation texts: wrapped, translated, widened.
QString prepare_padded_text(const QString& text) {
    return translate_ui_text(text, 0).leftJustified(kMinBoxTextLength);
}

// The text a log line shows when the wrapping broke lines; empty (the box's text serves)
// when it did not, so that the text hook runs once for a box.
QString unwrapped_text(const QString& text, const QString& wrapped) {
    return wrapped == text ? QString() : prepare_padded_text(text);
}

}  // namespace

QString wrap_message_text(const QString& text) {
    if (text.size() < kLineWidth + 2)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / kLineWidth * 2 + 2);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(kCrLf, start);
        const bool last = end < 0;
        QString line = text.mid(start, last ? -1 : end - start);
        const int limit = last ? kLineWidth + 2 : kLineWidth + 1;
        while (line.size() >= limit) {
            const int p = break_position(line);
            if (p >= line.size()) break;
            out += line.left(p);
            out += kCrLf;
            line.remove(0, p);
        }
        out += line;
        if (last)
            break;
        out += kCrLf;
        start = end + 2;
    }
    return out;
}

namespace {
thread_local GatheredMessages* g_gathered = nullptr;
}  // namespace

GatheredMessages::GatheredMessages() : previous_(g_gathered) { g_gathered = this; }

GatheredMessages::~GatheredMessages() { g_gathered = previous_; }

bool gather_message(const QString& text) {
    if (!g_gathered) return false;
    g_gathered->texts_ << text;
    return true;
}

void show_error(const QString& text, const QString& caption) {
    if (gather_message(text)) return;
    const QString translated = translate_ui_text(text, 0);
    show_box(MessageKind::Error, caption.isEmpty() ? QStringLiteral("Napaka") : caption, wrap_message_text(translated),
             translated);
}

void show_info(const QString& text, const QString& caption) {
    const QString wrapped = wrap_message_text(text);
    show_box(MessageKind::Information, caption.isEmpty() ? QStringLiteral("Obvestilo") : caption,
             prepare_padded_text(wrapped), unwrapped_text(text, wrapped));
}

void show_warning(const QString& text) {
    if (gather_message(text)) return;
    const QString wrapped = wrap_message_text(text);
    show_box(MessageKind::Warning, QStringLiteral("Opozorilo"), prepare_padded_text(wrapped),
             unwrapped_text(text, wrapped));
}

bool ask_confirmation(const QString& question, const QString& caption, bool default_yes) {
    const QString text = question.isEmpty() ? QStringLiteral("Ali je vnos pravilen?") : question;
    const QString wrapped = wrap_message_text(text);
    return show_box(MessageKind::Confirmation, caption.isEmpty() ? QStringLiteral("Potrdi") : caption,
                    prepare_padded_text(wrapped), unwrapped_text(text, wrapped), default_yes);
}

bool ask_ok(const QString& text, const QString& caption) {
    MessageRequest request;
    request.kind = MessageKind::Confirmation;
    request.caption = caption.isEmpty() ? QStringLiteral("Potrdi") : caption;
    const QString wrapped = wrap_message_text(text);
    request.text = prepare_padded_text(wrapped);
    request.unwrapped = unwrapped_text(text, wrapped);
    request.default_yes = false;
    request.ok_only = true;
    return show_request(request);
}

void show_fatal_error(const QStringList& lines) {
    show_error(lines.join(kCrLf), QStringLiteral("Napaka"));
    g_termination_requested = true;
    UserInteraction& ui = user_interaction();
    ui.request_quit();
    ui.process_events();
}

void set_message_wait_observer(MessageWaitObserver observer) { g_wait_observer = observer; }

bool termination_requested() { return g_termination_requested; }
void clear_termination_request() { g_termination_requested = false; }

}  // namespace zeter
