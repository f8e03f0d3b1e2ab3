/*
 * Filters the application's events so that a window's handler gets key presses ahead of its
 * controls. The handler receives the key code by reference, and eventFilter compares it
 * afterwards: an unchanged code lets the event go on, a changed one stops it and may send a
 * replacement to the same control.
 */
#include "forms/keys/key_preview.h"

#include "forms/keys/vc_key.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace zeter {

KeyPreview::KeyPreview(QWidget* window, Handler handler)
    : QObject(window), window_(window), handler_(std::move(handler)) {
    if (qApp)
        qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    // While a replacement is being sent, key presses pass straight through; otherwise the handler
    // would be called again for its own result.
    if (event->type() != QEvent::KeyPress || redelivering_ || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != window_)
        return false;
    // A key event travels from the focused control up to the window: see it once, at
    // the control it was sent to first.
    QWidget* focus = QApplication::focusWidget();
    const bool focus_here = focus && focus->window() == window_;
    if (focus_here ? target != focus : target != window_)
        return false;

    auto* key_event = static_cast<QKeyEvent*>(event);
    const quint16 original = vk_from_qt_key(key_event->key(), key_event->modifiers());
    if (original == 0)
        return false;
    quint16 key = original;
    handler_(key, shift_state(key_event->modifiers()));
    // A handler that acts on a key but leaves the code unchanged does not stop it.
    if (key == original)
        return false;
    if (key != 0) {
        Qt::KeyboardModifiers keypad;
        const int qt_key = qt_key_from_vk(key, &keypad);
        if (qt_key != 0) {
            QKeyEvent replaced(QEvent::KeyPress, qt_key, key_event->modifiers() | keypad);
            redelivering_ = true;
            QCoreApplication::sendEvent(target, &replaced);
            redelivering_ = false;
        }
    }
    key_event->accept();
    return true;
}

}  // namespace zeter
