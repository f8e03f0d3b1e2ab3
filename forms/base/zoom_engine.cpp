/*
 * Computes the zoom factors of a form and the geometry of its controls, without touching a widget.
 * Each resize is meant to start from the design geometry, so rounding errors do not add up:
 * design_geometry supplies it for a control and scale_control multiplies it by the factors from
 * control_factors. fit_form supplies the reduction among those factors.
 */
#include "forms/base/zoom_engine.h"

#include <algorithm>
#include <cmath>

namespace zeter::zoom {

// Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
int round_even(double value) { return static_cast<int>(std::nearbyint(value)); }

// 120 gives 1.2, while 40 or 200 gives 1.0 and not the nearest limit.
double correction_from_percent(int percent) {
    const double f = percent / 100.0;
    return (f < 0.5 || f > 1.5) ? 1.0 : f;
}

double enlargement(FormKind kind, QSize work_area, QSize start_size) {
    double f = 1.0;
    if (kind == FormKind::PraznaCel) {
        f = std::min(work_area.width() / 1024.0, work_area.height() / 768.0);
    } else {
        // A start size of 1600 x 900 in a work area of 1920 x 1080 gives 1.2 both ways. For a
        // small form the divisors are 1024 and 768, the smaller ratio is 1.40625 and the clamp
        // makes it 1.25.
        f = std::min(work_area.width() / static_cast<double>(std::max(start_size.width(), 1024)),
                     work_area.height() / static_cast<double>(std::max(start_size.height(), 768)));
    }
    return std::clamp(f, 1.0, 1.25);
}

namespace {

bool tagged(int tag) { return tag == -99 || tag == -100; }

}  // namespace

ControlFactors control_factors(const ControlTraits& t, const Factors& f, double fx, double fy) {
    // These controls ignore the size ratios; a correction above 1 is cut to 1, so it does not
    // enlarge them.
    if (tagged(t.tag) || t.scroll_rule) {
        const double s = f.zmanjsanja * std::min(f.korekcija, 1.0);
        return {s, s};
    }
    // The user's correction is left out for a control added later.
    if (t.added_later)
        return {fx * f.povecanja * f.zmanjsanja, fy * f.povecanja * f.zmanjsanja};
    return {fx * f.zoom(), fy * f.zoom()};
}

QRect design_geometry(const QRect& current, const ControlTraits& t, FormKind kind, const Factors& f, double fx,
                      double fy) {
    // A control present at preparation is still unscaled, so its geometry is the design.
    if (!t.added_later)
        return current;
    double dx = fx, dy = fy;
    if (tagged(t.tag) || t.scroll_rule) {
        if (kind == FormKind::Prazna)
            return current;
        dx = dy = std::min(f.korekcija, 1.0);
    }
    // Guards the division below; the present geometry then serves as the design.
    if (dx <= 0 || dy <= 0)
        return current;
    // At a ratio of 1.5 a control now at x = 150 is recorded at 100, so that scaling by the same
    // ratio leads back to 150.
    return {round_even(current.x() / dx), round_even(current.y() / dy), round_even(current.width() / dx),
            round_even(current.height() / dy)};
}

std::optional<QRect> scale_control(const QRect& d, const QRect& current, const ControlTraits& t, FormKind kind,
                                   const Factors& f, double fx, double fy) {
    if (t.unchanged || t.tag == -100 || t.align == Align::Client)
        return std::nullopt;
    ControlFactors c = control_factors(t, f, fx, fy);
    c.v *= t.compression;
    int left = round_even(c.h * d.x());
    const int top = round_even(c.v * d.y());
    int width = round_even(c.h * d.width());
    if (t.label) {
        width = current.width();
        if (t.caption_width) {
            width = *t.caption_width + (kind == FormKind::Prazna ? 4 : 10);
            // The right edge is kept instead of the left. With factor 1, design x 100, width 80
            // and caption width 70, the label becomes 74 wide and starts at 180 - 74 + 8 = 114.
            if (kind == FormKind::Prazna && t.anchored_right)
                left = round_even(c.h * (d.x() + d.width())) - width + 8;
        }
    }
    const int height = t.fixed_height ? std::max(current.height(), t.min_height) : round_even(c.v * d.height());
    // An aligned control has its position and its other dimension set by the alignment, so just
    // the free dimension is replaced.
    switch (t.align) {
    case Align::None:
        return QRect(left, top, width, height);
    case Align::Top:
    case Align::Bottom:
        return QRect(current.x(), current.y(), current.width(), height);
    case Align::Left:
    case Align::Right:
        return QRect(current.x(), current.y(), width, current.height());
    case Align::Client:
        break;
    }
    return std::nullopt;
}

std::optional<double> compression_factor(int t1, int h1, int t2, double korekcija) {
    // Equal tops would divide by zero below.
    if (t1 < 0 || t2 <= 0 || t2 == t1)
        return std::nullopt;
    if (korekcija < 0.8)
        korekcija = 1.0;
    // Tops 10 and 40 with a row height of 20 give 21 / 30 = 0.7 at correction 1.
    return (h1 + 1.0) / (t2 - t1) * korekcija;
}

Fit fit_form(QSize start, int max_x, int max_y, QSize bounds) {
    // A start of 800 x 600 with controls reaching 900 x 500 grows to 920 x 600. Bounds 700 wide
    // cut it to 700, and the reduction is 700 / 800 = 0.875. A bound of 0 or less sets no limit.
    int w = start.width() < max_x ? max_x + 20 : start.width();
    int h = start.height() < max_y ? max_y + 20 : start.height();
    if (bounds.width() > 0)
        w = std::min(w, bounds.width());
    if (bounds.height() > 0)
        h = std::min(h, bounds.height());
    Fit fit{{w, h}, 1.0};
    const double rw = start.width() > 0 ? static_cast<double>(w) / start.width() : 1.0;
    const double rh = start.height() > 0 ? static_cast<double>(h) / start.height() : 1.0;
    if (rw < 1.0 || rh < 1.0)
        fit.zmanjsanja = std::min(rw, rh);
    return fit;
}

}  // namespace zeter::zoom
