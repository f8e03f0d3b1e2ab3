/*
 * Shows one hint window at a time for a form, places it by the requested position and takes it
 * away on a click, on a timeout or when another is shown. show sizes the window, places it and
 * records its offset from the form; move_along uses these when the form moves, and hide resets
 * window, timer and flag together.
 */
#include "forms/base/form_hint.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace zeter {

void FormHint::show(const QString& text, THintPosition position, int timeout, bool close_on_click,
                    bool vertical_scroll) {
    // Comes before the empty-text test, so showing an empty text simply removes the present hint.
    if (hint_ || timer_)
        hide();
    if (text.isEmpty())
        return;
    auto* hint = new HintWindow(form_, text, vertical_scroll && kind_ == FormKind::Prazna);
    hint_ = hint;
    if (close_on_click)
        hint->set_click_handler([this] {
            if (hint_ && hint_->isVisible())
                hide();
        });
    QScreen* screen = form_->screen() ? form_->screen() : QGuiApplication::primaryScreen();
    // The size must be set before place(), which computes the position from it.
    hint->resize(hint->needed_size(kind_ == FormKind::PraznaCel, screen->geometry()));
    position_ = position;
    place();
    offset_ = hint->pos() - form_->frameGeometry().topLeft();
    // The timeout is in seconds: 5 gives 5000 ms. With 0 or less no timer is made.
    if (timeout > 0) {
        auto* timer = new QTimer(form_);
        timer->setObjectName(QStringLiteral("FHintTimer"));
        timer->setSingleShot(true);
        timer->setInterval(timeout * 1000);
        QObject::connect(timer, &QTimer::timeout, form_, [this] { hide(); });
        timer->start();
        timer_ = timer;
    }
    hint->show();
    hint->raise();
    visible_ = true;
}

void FormHint::place() {
    if (!hint_)
        return;
    QScreen* screen = form_->screen() ? form_->screen() : QGuiApplication::primaryScreen();
    const QRect monitor = screen->geometry();
    const int client_top = form_->mapToGlobal(QPoint(0, 0)).y();
    hint_->move(hint_position(position_, form_->frameGeometry(), client_top, hint_->size(), monitor, monitor,
                              QCursor::pos(screen)));
}

void FormHint::move_along() {
    if (!visible_ || !hint_)
        return;
    // A hint placed at the mouse keeps its offset, since place() would read the cursor again and
    // make it jump. With an offset of (30, 40), a form moved to (200, 50) puts it at (230, 90).
    if (position_ == THintPosition::hpMouse)
        hint_->move(form_->frameGeometry().topLeft() + offset_);
    else
        place();
}

void FormHint::keep_above() {
    if (visible_ && hint_ && hint_->isVisible())
        hint_->raise();
}

QTimer* FormHint::timer() const { return timer_.data(); }

void FormHint::hide() {
    if (hint_) {
        hint_->hide();
        // Deleted later, not at once, because hide() may be running inside this window's own click
        // handler.
        hint_->deleteLater();
        hint_ = nullptr;
    }
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
        timer_ = nullptr;
    }
    visible_ = false;
}

}  // namespace zeter
