/*
 * Blocks the caller in a local event loop while a window is shown application-modal. WaitEnd
 * watches that window and quits the loop when it is hidden or destroyed. The closing flag is
 * separate, process-wide state that the wait does not consult.
 */
#include "forms/base/modal_wait.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace zeter {

namespace {

bool g_closing_on_request = false;

// Ends the wait when the window is hidden (not when it is only minimised) or destroyed.
class WaitEnd : public QObject {
public:
    WaitEnd(QWidget& window, QEventLoop& loop) : window_(&window), loop_(loop) {
        window.installEventFilter(this);
        connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    }
    ~WaitEnd() override {
        if (window_) window_->removeEventFilter(this);
    }
    WaitEnd(const WaitEnd&) = delete;
    WaitEnd& operator=(const WaitEnd&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A minimised window also gets a Hide event but still counts as visible, so the wait goes
        // on.
        if (event->type() == QEvent::Hide && !static_cast<QWidget*>(watched)->isVisible()) loop_.quit();
        return false;
    }

private:
    QPointer<QWidget> window_;
    QEventLoop& loop_;
};

}  // namespace

void show_modal_and_wait(QWidget& window, ModalShow how) {
    // Showing can run handlers that delete the window, so the pointer is tested before the
    // reference is used again.
    QPointer<QWidget> shown(&window);
    window.setWindowModality(Qt::ApplicationModal);
    if (how == ModalShow::Maximized)
        window.showMaximized();
    else
        window.show();
    // Its showing may already have closed it.
    if (!shown || !window.isVisible()) return;
    QEventLoop loop;
    // Declared after the loop, so it is destroyed first, while its reference to the loop still
    // holds.
    WaitEnd end(window, loop);
    loop.exec(QEventLoop::DialogExec);
}

void set_closing_on_request(bool closing) { g_closing_on_request = closing; }

bool closing_on_request() { return g_closing_on_request; }

}  // namespace zeter
