#pragma once
// Where the ruler's three indent markers stand and what a dropped marker means: indents
// in points (4/3 pixels each) and a gutter of 6 pixels. Kept apart from the widget so the
// arithmetic is tested on its own.

class QTextBlockFormat;

namespace zeter {

// The rich edit's paragraph indents: `first` is the first line's indent from the left
// margin, `left` the other lines' indent relative to the first line, `right` the right one.
struct ParagraphIndents {
    int first = 0;
    int left = 0;
    int right = 0;
    bool operator==(const ParagraphIndents&) const = default;
};

struct RulerMarkers {
    int left = 0;  // the left edges of the marker labels
    int first = 0;
    int right = 0;
};

RulerMarkers marker_positions(const ParagraphIndents& indents, int ruler_width);

// The marker's centre (left edge + grab offset) when it is dropped.
int first_indent_from_marker(int centre);
int left_indent_from_marker(int centre, int first_indent);
int right_indent_from_marker(int ruler_width, int marker_left, int grab_offset);

ParagraphIndents indents_of(const QTextBlockFormat& format);
void set_indents(QTextBlockFormat& format, const ParagraphIndents& indents);

}  // namespace zeter
