#pragma once
// The one check of a window as it is shown: every control inside it (and inside the view
// of the scroll area that holds it), none smaller than its minimum size and no push
// button too narrow for its caption, both measured with the control's own font through
// Qt's size hints, and the keyboard's focus inside the window. Each fault is one line
// naming the control, its place and size.

#include <QStringList>

class QWidget;

namespace zeter::test {

// Visible controls whose rectangle reaches past the window's edge, or past the side of
// the scroll area that holds it (a scroll area's rows may lie below its view while its
// vertical bar shows).
QStringList controls_outside(QWidget* window);
// Visible controls smaller than their minimum size, and push buttons whose caption is
// wider than the button leaves for it.
QStringList controls_too_small(QWidget* window);
// Both, and the focused control when it lies in another window (or none has the focus
// while the window is active).
QStringList window_faults(QWidget* window);
// Visible labels, check and radio buttons, group boxes and header sections whose text
// does not fit the room they give it, measured with the widget's own font: a label's
// text against its contents rectangle, a button's and a group's caption through the
// style, a header section's caption (at the bold of a highlighted section) through the
// style's section size. A text shortened with "…" counts as whole only when the tooltip
// gives the whole text.
QStringList texts_cut(QWidget* window);
// Visible controls in another family or size than the application's font (bold is the
// control's own choice).
QStringList fonts_not_the_programs(QWidget* window);
// The window's frame when it reaches past the work area of its screen (a check of its
// own: the offscreen platform's default screen is smaller than the program's least one).
QStringList window_off_screen(QWidget* window);

}  // namespace zeter::test
