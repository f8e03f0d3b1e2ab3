/*
 * Turns the numbers stored for report shapes into Qt colours, styles and sizes that can be drawn.
 * The functions share no state and can be called in any order. Each input gets a result: unknown
 * style numbers fall back to solid, and sizes and shades that are not finite become 0.
 */
#include "printing/pages/shape_style.h"

#include <cmath>

namespace zeter {

namespace {

constexpr qint64 kNoColour = 0x1FFFFFFF;
constexpr qint64 kDefaultColour = 0x20000000;

QColor system_colour(int index) {
    switch (index) {
    case 1:   // desktop
    case 16:  // button shadow
        return QColor(160, 160, 160);
    case 4:   // menu
    case 5:   // window
    case 14:  // highlighted text
    case 20:  // button highlight
        return Qt::white;
    case 13:  // highlight
        return QColor(0, 120, 215);
    case 15:  // button face
        return QColor(240, 240, 240);
    case 17:  // grey text
        return QColor(109, 109, 109);
    default:  // window text, menu text, button text, frames ...
        return Qt::black;
    }
}

}  // namespace

QColor windows_colour(qint64 value) {
    // The two special values are tested before the byte split: split up, 0x1FFFFFFF would come out
    // as opaque white.
    if (value == kNoColour) return QColor(Qt::transparent);
    if (value == kDefaultColour) return QColor(Qt::black);
    // Stored as a signed 32-bit integer the system colours are negative.
    if (value < 0) value &= 0xFFFFFFFF;
    // Bit 31 marks a system colour and the low byte is its index: -2147483643 becomes 0x80000005,
    // index 5, white.
    if (value & 0x80000000) return system_colour(int(value & 0xFF));
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

Qt::PenStyle windows_pen_style(int style) {
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

Qt::BrushStyle windows_brush_style(int style) {
    switch (style) {
    case 1: return Qt::NoBrush;
    case 2: return Qt::HorPattern;
    case 3: return Qt::VerPattern;
    case 4: return Qt::FDiagPattern;
    case 5: return Qt::BDiagPattern;
    case 6: return Qt::CrossPattern;
    case 7: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

double pen_width_mm(double width) {
    // NaN fails both "<" and ">", so without this test it would be returned as the width.
    if (!std::isfinite(width)) return 0;
    if (width < 0) return -width * 0.1;
    return width;
}

double clamp_size_mm(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

int clamp_shade(double shade) {
    if (!std::isfinite(shade) || shade <= 0) return 0;
    if (shade >= 255) return 255;
    return int(std::lround(shade));
}

QColor shade_colour(int shade) {
    shade = clamp_shade(shade);
    // Transparent rather than white, so shade 0 does not cover what lies beneath; shade 64 gives
    // grey 191.
    if (shade == 0) return QColor(Qt::transparent);
    return QColor(255 - shade, 255 - shade, 255 - shade);
}

}  // namespace zeter
