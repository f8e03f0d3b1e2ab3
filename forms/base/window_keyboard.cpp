/*
 * Gives the keyboard to windows as they appear. windows_take_keyboard installs one filter on the
 * application; it notices each window or dialog being shown and queues take_keyboard, which
 * activates the window and picks a control if none in it has the focus.
 */
#include "forms/base/window_keyboard.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zeter {

namespace {

QWidget* first_control(QWidget* window) {
    if (QWidget* remembered = window->focusWidget()) return remembered;
    // The focus chain is a ring, so coming back to the window ends the search. Visibility is asked
    // relative to the window, which also works while the window itself is hidden.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->window() == window)
            return w;
    return nullptr;
}

bool takes_keyboard(const QWidget* w) {
    if (!w->isWindow()) return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

class ShowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Spontaneous show events come from the window system, for example on restoring a
        // minimized window, and are passed over.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            // After the window's own showing code: its choice of focus comes first.
            if (takes_keyboard(w))
                QTimer::singleShot(0, w, [window = QPointer<QWidget>(w)] {
                    // By the time the timer fires the window may have been deleted or hidden
                    // again.
                    if (window && window->isVisible()) take_keyboard(window);
                });
        }
        return false;
    }
};

}  // namespace

void take_keyboard(QWidget* window) {
    // A modal window above it keeps the keyboard.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) return;
    window->raise();
    window->activateWindow();
    QWidget* focused = QApplication::focusWidget();
    // A control that already has the focus in this window keeps it.
    if (focused && focused->window() == window) return;
    if (QWidget* first = first_control(window)) first->setFocus(Qt::ActiveWindowFocusReason);
}

void windows_take_keyboard() {
    // The QPointer turns null when the application object deletes the watch, so a later
    // application object can get a new one.
    static QPointer<ShowWatch> watch;
    if (watch || !qApp) return;
    watch = new ShowWatch(qApp);
    qApp->installEventFilter(watch);
}

}  // namespace zeter
