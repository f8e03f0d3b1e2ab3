/*
 * Polls for the active modal window every 10 ms and plays the next queued step on it. poll() takes
 * the step off steps_, notes the window in running_ and lets a zero-delay timer run the step, so
 * polling goes on while the step is inside a nested modal loop. Windows in running_ are passed
 * over until their step returns.
 */
#include "modal_steps.h"

#include "paramdialog/ekran/form_ekran.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zeter::test {

ModalSteps::ModalSteps() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalSteps::poll);
    timer_.start();
}

ModalSteps::~ModalSteps() { EXPECT_TRUE(steps_.empty()) << steps_.size() << " modal steps were not played"; }

void ModalSteps::fail_wrong_window(QWidget* w) {
    ADD_FAILURE() << "unexpected modal window " << w->objectName().toStdString();
    QTest::keyClick(w, Qt::Key_Escape);
}

void ModalSteps::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || dynamic_cast<paramdialog::TForm_ekran*>(modal)) return;
    // A window whose step still runs (and has just closed a window it opened) waits for it.
    for (const QPointer<QWidget>& w : running_)
        if (w == modal) return;
    // Makes the window active so that it can hold the keyboard focus press_key looks for.
    QApplication::setActiveWindow(modal);
    if (steps_.empty()) {
        ADD_FAILURE() << "no step for the modal window " << modal->objectName().toStdString();
        QTest::keyClick(modal, Qt::Key_Escape);
        return;
    }
    // The step runs from a timer of its own: this one goes on firing inside the modal
    // windows the step opens.
    auto step = std::make_shared<Step>(std::move(steps_.front()));
    steps_.pop_front();
    // Noted before the step starts, or the next tick could hand this window a second step.
    running_.push_back(modal);
    QPointer<QWidget> window(modal);
    QTimer::singleShot(0, this, [this, step, window] {
        if (window) (*step)(window);
        // A window still open after its step is free again, and the next poll gives it the
        // following step.
        for (auto it = running_.begin(); it != running_.end(); ++it)
            if (*it == window) {
                running_.erase(it);
                break;
            }
        running_.erase(std::remove(running_.begin(), running_.end(), nullptr), running_.end());
    });
}

void press_key(QWidget* window, int qt_key, Qt::KeyboardModifiers modifiers) {
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = focus && (focus == window || window->isAncestorOf(focus)) ? focus : window;
    QTest::keyClick(target, static_cast<Qt::Key>(qt_key), modifiers);
}

void type_text(QWidget* control, const QString& text) {
    control->setFocus();
    // Each character travels as text without a key code, so letters such as "č" arrive too.
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, c, Qt::NoModifier);
}

}  // namespace zeter::test
