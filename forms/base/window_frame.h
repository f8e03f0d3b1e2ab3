#pragma once
// The frame (title bar and borders) a top-level window gets around its client area. The
// window system reports it only once a window manager has framed the shown window; a
// window sized and placed before that by its client size alone reaches past the work area
// by its title bar. Where windows are decorated the usual frame stands in until then.

#include <QMargins>
#include <QRect>
#include <QSize>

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

}  // namespace zeter
