#pragma once
// Colours, pens, brushes and shades of report pages as the records give them: Windows
// colour integers (0x00BBGGRR), pen and brush style numbers, pen widths and shades, held
// to what can be drawn.

#include <QColor>
#include <QtGlobal>

namespace zeter {

// 0x00BBGGRR to QColor; the byte above the colour (palette flags) is ignored. "No colour"
// (0x1FFFFFFF) is transparent; system colours (0x80000000 | index) take the usual Windows
// defaults (window white, texts black, face grey, ...).
QColor windows_colour(qint64 value);

// Pen style numbers: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none, any other
// solid.
Qt::PenStyle windows_pen_style(int style);
// Brush style numbers: 0 solid, 1 none, 2 horizontal, 3 vertical, 4 forward diagonal,
// 5 backward diagonal, 6 cross, 7 diagonal cross, any other solid.
Qt::BrushStyle windows_brush_style(int style);

// A pen width in millimetres, never negative: a width above 0 is millimetres; -n is n
// thin lines of 0.1 mm (the rule cells' -1 to -4); 0 and anything unreadable is the
// thinnest line the device draws (0).
double pen_width_mm(double width);

// A width or height of a cell or shape: negative and unreadable values become 0.
double clamp_size_mm(double value);

// A shade 0-255, rounded and held to that range (unreadable: 0), and its fill: 0 none,
// 255 black, grey in between.
int clamp_shade(double shade);
QColor shade_colour(int shade);

}  // namespace zeter
