#include "forms/base/window_frame.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>

namespace zeter {

QMargins frame_margins_for(const QRect& frame, const QRect& client, bool decorated) {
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

}  // namespace zeter
