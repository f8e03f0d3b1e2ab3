#pragma once
// The arithmetic of the variable-button bar, without widgets: positions 10-39 (tens
// digit minus one = row, units digit = column), the next free position, snapping to
// the button pitch, where a new button stands and which followers move, and where the
// buttons left after removing the empty ones go.

#include <optional>
#include <vector>

namespace zeter::var_buttons {

constexpr int kFirstPosition = 10;
constexpr int kLastPosition = 39;
constexpr int kMaxLines = 3;

bool valid_position(int position);
int line_of(int position);
int column_of(int position);
int position_of(int line, int column);

// From `line` on, the first position (line + 1) x 10 + column no button holds; `line`
// becomes the line where it was found. None past line 2.
std::optional<int> next_free_position(const std::vector<int>& taken, int& line, int btn_num);

// The grid of the bar in the form's current pixels: first column, button width, gap.
struct Pitch {
    int left0 = 0;
    int width = 0;
    int gap = 0;
    int pitch() const { return width + gap; }
};
// sx: the form's horizontal scale; ob_left and o_width in design pixels.
Pitch pitch_for(double sx, int ob_left, int o_width);

// x snapped to a grid line: back when at most half a pitch beyond it, else forward.
int snap_to_pitch(int x, const Pitch& p);

struct Placed {
    int position = 0;
    int left = 0;  // current pixels
};

struct AddPlan {
    int position = 0;
    int line = 0;
    int left = 0;
    std::vector<Placed> moved;  // followers of the row with their new left
};

// Where a button asked for at (line, position) goes; position below 10 or taken means
// the next free one from line. zoom_div divides the lefts of the row's earlier
// buttons (enlargement x reduction of the form). None when there is no room.
std::optional<AddPlan> plan_add(const std::vector<Placed>& buttons, int line, int position, int btn_num,
                                const Pitch& p, double zoom_div = 1.0);

struct RowButton {
    int position = 0;
    int left = 0;
    bool has_action = false;
};

struct RemovePlan {
    std::vector<int> removed;                 // positions, in removal order
    std::vector<std::vector<RowButton>> rows;  // what stays, with the new lefts
};

// Removing the empty buttons, rows last to first and in a row last to first: each
// later button of the row moves one step to the left, to left0 + index x pitch; the
// positions stay. A last row that became empty is dropped.
RemovePlan plan_remove_empty(const std::vector<std::vector<RowButton>>& rows, const Pitch& p);

}  // namespace zeter::var_buttons
