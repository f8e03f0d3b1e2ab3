#pragma once
// The system's message boxes. Every box goes through the installed UserInteraction:
// Qt dialogs in the program, a recorder in tests, a text log in batch runs.

#include <QString>
#include <QStringList>

class QWidget;

namespace zeter {

enum class MessageKind { Error, Information, Warning, Confirmation };

struct MessageRequest {
    MessageKind kind = MessageKind::Information;
    QString caption;  // already defaulted ("Napaka", "Obvestilo", "Opozorilo", "Potrdi")
    QString text;     // already wrapped, translated and padded
    QString unwrapped;        // the same with only its own line breaks: what a log line shows
    bool default_yes = true;  // confirmations only
    // A confirmation with the one button "V redu": true only when the user clicks it (not
    // when the box is closed otherwise); unattended runs answer false.
    bool ok_only = false;
};

void show_error(const QString& text, const QString& caption = {});
void show_info(const QString& text, const QString& caption = {});
void show_warning(const QString& text);
bool ask_confirmation(const QString& question = {}, const QString& caption = {}, bool default_yes = true);
// An information box whose only button is "V redu"; true when the user clicked it.
bool ask_ok(const QString& text, const QString& caption = {});
void show_fatal_error(const QStringList& lines);
// The error box, then the control shown (its pages made current) and focused; defined in
// the window library (core/ui/qt), which every library with windows links.
void show_error_and_focus(const QString& text, QWidget* control);

// While one lives on this thread, error and warning boxes are not shown: their texts are
// kept, in order, for the owner to say once (a run of many statements that may all fail
// for one reason, such as a database the program may not change). Scopes nest: the
// innermost one keeps the texts.
class GatheredMessages {
public:
    GatheredMessages();
    ~GatheredMessages();
    GatheredMessages(const GatheredMessages&) = delete;
    GatheredMessages& operator=(const GatheredMessages&) = delete;
    const QStringList& texts() const { return texts_; }

private:
    GatheredMessages* previous_;
    QStringList texts_;
    friend bool gather_message(const QString& text);
};
// Keeps the text when a GatheredMessages scope is open on this thread (true), else false:
// for reports that would open a window of their own.
bool gather_message(const QString& text);

// Breaks lines longer than 160 characters for display (lines end in CR LF).
QString wrap_message_text(const QString& text);

// Told true before a box waits for the user and false once it is answered, so that a
// run's bound on progress leaves out the time the user takes. One observer; null: none.
using MessageWaitObserver = void (*)(bool waiting);
void set_message_wait_observer(MessageWaitObserver observer);

// True once show_fatal_error asked the application to end; start-up code that runs
// before the main event loop checks it.
bool termination_requested();
void clear_termination_request();

}  // namespace zeter
