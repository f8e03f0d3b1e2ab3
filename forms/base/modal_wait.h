#pragma once
// The one way to show a window modally and wait for it: the window is application-modal
// and the wait is an event loop of its own. It ends when the window is hidden or gone, and
// with every other loop when the application's loops are ended (QCoreApplication::exit,
// the close request's last resort), so no window can hold the program past that.
//
// A close request from outside (SIGTERM) first asks the windows to close; from then on
// closing_on_request() is true, and a window that asks before it closes, or closes only
// through its own exit, closes as "close without saving" does: nothing written, no question.

class QWidget;

namespace zeter {

enum class ModalShow { Normal, Maximized };

// Shows the window application-modal and returns once it is hidden, closed or destroyed
// (at once when it does not stay shown, or when the application's loops have been ended).
void show_modal_and_wait(QWidget& window, ModalShow how = ModalShow::Normal);

// Set when a close request comes (tests clear it again).
void set_closing_on_request(bool closing);
bool closing_on_request();

}  // namespace zeter
