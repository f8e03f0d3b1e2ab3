/*
 * Computes where the buttons of the bar stand, on plain numbers. plan_add picks a position, by
 * next_free_position when the asked one cannot be used, then derives the left edges from the row's
 * neighbours and aligns them with snap_to_pitch. plan_remove_empty works on a copy of the rows and
 * closes the gaps. Both return a plan and leave their input unchanged, so the caller has to apply
 * it.
 */
#include "forms/buttons/var_button_rules.h"

#include <algorithm>
#include <cmath>

namespace zeter::var_buttons {

bool valid_position(int position) { return position >= kFirstPosition && position <= kLastPosition; }

int line_of(int position) { return position / 10 - 1; }

int column_of(int position) { return position % 10; }

int position_of(int line, int column) { return (line + 1) * 10 + column; }

std::optional<int> next_free_position(const std::vector<int>& taken, int& line, int btn_num) {
    for (int l = std::max(line, 0); l < kMaxLines; ++l)
        for (int c = 0; c < btn_num; ++c) {
            const int p = position_of(l, c);
            if (std::find(taken.begin(), taken.end(), p) == taken.end()) {
                line = l;
                return p;
            }
        }
    return std::nullopt;
}

Pitch pitch_for(double sx, int ob_left, int o_width) {
    // Each part is rounded by itself, so sx 1.5 and o_width 101 give a pitch of 152 + 8 = 160, not
    // 159.
    return {static_cast<int>(std::lround(sx * ob_left)), static_cast<int>(std::lround(sx * o_width)),
            static_cast<int>(std::lround(sx * 5))};
}

int snap_to_pitch(int x, const Pitch& p) {
    const int P = p.pitch();
    if (P <= 0)
        return x;
    const int d = x - p.left0;
    const int r = d % P;
    // With left0 10 and pitch 105, x 62 goes back to 10 and x 63 forward to 115. An x less than
    // one pitch left of left0 becomes left0, since the division truncates toward zero.
    if (r > P / 2.0)
        return p.left0 + ((d + P) / P) * P;
    return p.left0 + (d / P) * P;
}

std::optional<AddPlan> plan_add(const std::vector<Placed>& buttons, int line, int position, int btn_num,
                                const Pitch& p, double zoom_div) {
    std::vector<int> taken;
    for (const Placed& b : buttons)
        taken.push_back(b.position);
    AddPlan plan;
    if (position < kFirstPosition || std::find(taken.begin(), taken.end(), position) != taken.end()) {
        const std::optional<int> free = next_free_position(taken, line, btn_num);
        if (!free)
            return std::nullopt;
        position = *free;
    } else {
        // A usable position decides the row; the line passed in is ignored.
        line = line_of(position);
    }
    if (!valid_position(position) || column_of(position) > btn_num - 1 || btn_num < 1)
        return std::nullopt;
    plan.position = position;
    plan.line = line;

    int x = p.left0;
    for (const Placed& b : buttons)
        if (line_of(b.position) == line && b.position < position) {
            // The new button stands one pitch after the furthest earlier button, not at its own
            // column: with only 10 in the row at left 10 and pitch 105, position 12 gets 115.
            const int v = static_cast<int>(std::lround(b.left / (zoom_div > 0 ? zoom_div : 1.0))) + p.pitch();
            x = std::max(x, v);
        }
    x = snap_to_pitch(x, p);
    plan.left = x;

    int y = x;
    const int last = position_of(line, btn_num - 1);
    for (int q = position + 1; q <= last; ++q) {
        auto it = std::find_if(buttons.begin(), buttons.end(), [q](const Placed& b) { return b.position == q; });
        if (it == buttons.end())
            continue;
        // Followers are laid out afresh from the new button, whatever their old lefts: after 115,
        // buttons at 13 and 15 get 220 and 325.
        y = snap_to_pitch(y + p.pitch(), p);
        plan.moved.push_back({q, y});
    }
    return plan;
}

RemovePlan plan_remove_empty(const std::vector<std::vector<RowButton>>& rows, const Pitch& p) {
    RemovePlan plan;
    plan.rows = rows;
    for (int r = static_cast<int>(plan.rows.size()) - 1; r >= 0; --r) {
        std::vector<RowButton>& row = plan.rows[r];
        // Going backwards keeps the indexes still to be visited valid after an erase.
        for (int i = static_cast<int>(row.size()) - 1; i >= 0; --i) {
            if (row[i].has_action)
                continue;
            plan.removed.push_back(row[i].position);
            row.erase(row.begin() + i);
            for (int k = i; k < static_cast<int>(row.size()); ++k)
                row[k].left = p.left0 + k * p.pitch();
        }
        // Only the end of the list is cut, so the remaining rows keep their indexes; an empty row
        // above a filled one stays.
        if (row.empty() && r == static_cast<int>(plan.rows.size()) - 1)
            plan.rows.pop_back();
    }
    return plan;
}

}  // namespace zeter::var_buttons
