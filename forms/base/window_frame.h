#pragma once
// The frame (title bar and borders) a top-level window gets around its client area. The
// window system reports it only once a window manager has framed the shown window; a
// window sized and placed before that by its client size alone reaches past the work area
// by its title bar. Where windows are decorated the usual frame stands in until then.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

namespace zeter {

// A title bar and borders as common window managers draw them.
inline constexpr QMargins kUsualWindowFrame{4, 30, 4, 4};

// The rule on its own: the frame the system reports (frame differs from the client
// geometry), else kUsualWindowFrame on a decorating platform, else none.
QMargins frame_margins_for(const QRect& frame, const QRect& client, bool decorated);

// The window's frame by that rule; decorated on the platforms with a window manager
// (not the offscreen or minimal ones), for windows that have a frame at all.
QMargins window_frame_margins(const QWidget* window);
// The frame's extra size, and the window's rectangle with its frame.
QSize window_frame_extra(const QWidget* window);
QRect window_outer_rect(const QWidget* window);

// True once the window system reports the shown window's frame (a window manager has
// framed it).
bool window_framed(const QWidget* window);

// Calls framed() once, the first time the shown window is found framed (when it is
// exposed, moved or resized after that); nothing on a platform without frames. A later
// call for the same window replaces the waiting one.
void when_window_framed(QWidget* window, std::function<void()> framed);

// Moves the window so that its frame's top-left corner is at the point. Before a window
// manager has framed it, a move places the client area: the usual frame is kept free
// above and to the left of it.
void move_frame_to(QWidget* window, QPoint frame_top_left);

// Where a frame rectangle goes to lie within the work area: cut to its size, then moved
// inside; the rectangle itself when it lies there already.
QRect frame_within(const QRect& frame, const QRect& work_area);

}  // namespace zeter
