#pragma once
// The one look of the system's progress bars (the progress window, file and total
// progress on forms): the bar in RGB(119, 187, 255) on the button-face colour, the
// percentage in solid black in the middle of the bar, whatever the style or the colour
// of what lies behind. Styles that put the text beside the bar leave it too little room
// and draw it in the parent's text colour.

#include <QColor>

class QProgressBar;

namespace zeter {

inline QColor progress_bar_colour() { return QColor(119, 187, 255); }

void apply_progress_bar_look(QProgressBar* bar);

}  // namespace zeter
