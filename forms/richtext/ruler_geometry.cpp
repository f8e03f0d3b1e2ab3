#include "forms/richtext/ruler_geometry.h"

#include "forms/richtext/rich_text_units.h"

#include <QTextBlockFormat>

namespace zeter {

namespace {

constexpr int kGutter = 6;

// Trunc of points x 4/3 and of pixels x 3/4: toward zero, as the integer cast does.
int to_pixels(int points) { return static_cast<int>(points * 4.0 / 3.0); }
int to_points(int pixels) { return static_cast<int>(pixels * 3.0 / 4.0); }

}  // namespace

RulerMarkers marker_positions(const ParagraphIndents& i, int ruler_width) {
    return {to_pixels(i.left + i.first) + 2, to_pixels(i.first) + 2, ruler_width - kGutter - to_pixels(i.right + 6)};
}

int first_indent_from_marker(int centre) { return to_points(centre - kGutter); }

int left_indent_from_marker(int centre, int first_indent) { return to_points(centre - kGutter) - first_indent; }

int right_indent_from_marker(int ruler_width, int marker_left, int grab_offset) {
    return to_points(ruler_width - marker_left + grab_offset - 2) - 12;
}

// The first line stands at margin + text indent, the others at the margin.
ParagraphIndents indents_of(const QTextBlockFormat& f) {
    const int margin = margin_to_points(f.leftMargin());
    const int first = margin_to_points(f.leftMargin() + f.textIndent());
    return {first, margin - first, margin_to_points(f.rightMargin())};
}

void set_indents(QTextBlockFormat& f, const ParagraphIndents& i) {
    f.setLeftMargin(points_to_margin(i.first + i.left));
    f.setTextIndent(-points_to_margin(i.left));
    f.setRightMargin(points_to_margin(i.right));
}

}  // namespace zeter
