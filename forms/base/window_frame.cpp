/*
 * Works out how much room a window's title bar and borders take and places windows by their outer
 * frame. The margins come from the difference between frameGeometry and geometry, or from a usual
 * frame while the two are still equal. when_window_framed bridges the wait: a FrameWatch on the
 * platform window checks after each expose, move or resize and calls back once the frame is there.
 */
#include "forms/base/window_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace zeter {

QMargins frame_margins_for(const QRect& frame, const QRect& client, bool decorated) {
    // A frame at (100, 100) of 808 x 634 around a client area at (104, 130) of 800 x 600 gives
    // left 4, top 30, right 907 - 903 = 4 and bottom 733 - 729 = 4. Negative differences count as
    // 0.
    if (frame != client)
        return {std::max(0, client.left() - frame.left()), std::max(0, client.top() - frame.top()),
                std::max(0, frame.right() - client.right()), std::max(0, frame.bottom() - client.bottom())};
    return decorated ? kUsualWindowFrame : QMargins();
}

namespace {

bool decorated(const QWidget* window) {
    if (!window || !window->isWindow()) return false;
    const Qt::WindowFlags flags = window->windowFlags();
    if (flags.testFlag(Qt::FramelessWindowHint) || window->windowType() == Qt::Popup ||
        window->windowType() == Qt::ToolTip || window->windowType() == Qt::SplashScreen)
        return false;
    // These two platforms draw no window frames, so waiting for one or reserving room for it would
    // be wrong there.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

QMargins window_frame_margins(const QWidget* window) {
    if (!window) return {};
    return frame_margins_for(window->frameGeometry(), window->geometry(), decorated(window));
}

QSize window_frame_extra(const QWidget* window) {
    const QMargins m = window_frame_margins(window);
    return {m.left() + m.right(), m.top() + m.bottom()};
}

QRect window_outer_rect(const QWidget* window) {
    if (!window) return {};
    return window->geometry().marginsAdded(window_frame_margins(window));
}

bool window_framed(const QWidget* window) {
    return window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed() &&
           window->frameGeometry() != window->geometry();
}

namespace {

// Watches the window's platform window until the frame is known.
class FrameWatch : public QObject {
public:
    // The watch is a child of the window and goes with it. The window must already have its
    // platform window, which when_window_framed checks.
    FrameWatch(QWidget* window, std::function<void()> framed)
        : QObject(window), window_(window), framed_(std::move(framed)) {
        setObjectName(QStringLiteral("zeter_frame_watch"));
        window->windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type t = event->type();
        // The filter sees the event before the window does, so the check is queued and reads the
        // geometry after the event was handled.
        if ((t == QEvent::Expose || t == QEvent::Move || t == QEvent::Resize) && !done_)
            QMetaObject::invokeMethod(
                this, [this] { check(); }, Qt::QueuedConnection);
        return false;
    }

    void cancel() {
        // Set first, because a check already queued can still run before deleteLater takes effect.
        done_ = true;
        if (window_ && window_->windowHandle()) window_->windowHandle()->removeEventFilter(this);
        deleteLater();
    }

private:
    void check() {
        if (done_ || !window_ || !window_framed(window_)) return;
        done_ = true;
        if (window_->windowHandle()) window_->windowHandle()->removeEventFilter(this);
        // The callback is moved to a local so that it outlives this object, even if it deletes the
        // window and the watch with it.
        const std::function<void()> framed = std::move(framed_);
        deleteLater();
        framed();
    }

    QPointer<QWidget> window_;
    std::function<void()> framed_;
    bool done_ = false;
};

}  // namespace

void when_window_framed(QWidget* window, std::function<void()> framed) {
    if (!window || !window->windowHandle() || !decorated(window)) return;
    // FrameWatch declares no Q_OBJECT, hence dynamic_cast. cancel() deletes later, so the list of
    // children does not change during the loop.
    for (QObject* old : window->children())
        if (auto* watch = dynamic_cast<FrameWatch*>(old)) watch->cancel();
    new FrameWatch(window, std::move(framed));
}

void move_frame_to(QWidget* window, QPoint frame_top_left) {
    if (!window) return;
    if (window_framed(window) || !decorated(window)) {
        window->move(frame_top_left);
        return;
    }
    // For the point (10, 20) the client area goes to (14, 50), which leaves 4 pixels at the left
    // and 30 above for the coming frame.
    window->move(frame_top_left + QPoint(kUsualWindowFrame.left(), kUsualWindowFrame.top()));
}

QRect frame_within(const QRect& frame, const QRect& work_area) {
    if (work_area.isEmpty() || work_area.contains(frame)) return frame;
    // Cutting the size first keeps the upper limit of each clamp at or above the lower one, as
    // std::clamp requires. In a work area of 1920 x 1040 at (0, 0), a 400 x 300 frame at (1800,
    // -30) goes to (1520, 0).
    const QSize size = frame.size().boundedTo(work_area.size());
    const int x = std::clamp(frame.x(), work_area.left(), work_area.left() + work_area.width() - size.width());
    const int y = std::clamp(frame.y(), work_area.top(), work_area.top() + work_area.height() - size.height());
    return {QPoint(x, y), size};
}

}  // namespace zeter
