#pragma once
// The geometry engine of the base forms' zoom and scaling, as plain functions. Forms
// whose controls are placed absolutely keep the unscaled ("design") geometry of every
// control and recompute it on each resize from the size ratio and the zoom factors:
//   faktor_korekcije  the user's zoom correction ("Faktor povecave", percent)
//   faktor_povecanja  enlargement to screens above 1024 x 768, 1 to 1.25
//   faktor_zmanjsanja reduction when the form does not fit its work area, at most 1
// Tag -99 and -100 mark controls scaled only by the reduction and a correction below 1;
// -100 also keeps a control where it is.

#include "forms/base/control_kind.h"

#include <QRect>
#include <QSize>

#include <optional>

namespace zeter::zoom {

// "Faktor povecave" (percent) as a factor; outside 50-150 it counts as 100.
double correction_from_percent(int percent);

// The enlargement of a form to its work area: Tvf_prazna_cel by the work area alone,
// Tvf_prazna also by a start size above 1024 x 768.
double enlargement(FormKind kind, QSize work_area, QSize start_size);

struct Factors {
    double korekcija = 1.0;
    double povecanja = 1.0;
    double zmanjsanja = 1.0;
    double zoom() const { return korekcija * povecanja * zmanjsanja; }
};

enum class Align { None, Top, Bottom, Left, Right, Client };

// What the engine needs to know of one control.
struct ControlTraits {
    int tag = 0;
    bool scroll_rule = false;   // inside a scroll box or a control tagged -99/-100
    bool added_later = false;   // not there when the form was prepared
    bool fixed_height = false;  // labels, edits, check boxes keep their height ...
    int min_height = 0;         // ... but never below what their font needs
    bool unchanged = false;     // tab sheets and word-wrapped labels are never touched
    Align align = Align::None;
    bool label = false;          // labels keep their width ...
    std::optional<int> caption_width;  // ... unless auto-sized on one line: caption width
    bool anchored_right = false; // right-anchored auto-sized label (Tvf_prazna)
    double compression = 1.0;   // vertical compression of its rows
};

// Horizontal and vertical factors of one control (step 1 of the scaling).
struct ControlFactors {
    double h = 1.0;
    double v = 1.0;
};
ControlFactors control_factors(const ControlTraits& t, const Factors& f, double fx, double fy);

// The design geometry recorded for a control seen the first time with geometry current.
QRect design_geometry(const QRect& current, const ControlTraits& t, FormKind kind, const Factors& f, double fx,
                      double fy);

// The geometry of a control of design geometry d and current geometry current at size
// ratios fx, fy; none when the control is left alone. Only the parts its alignment lets
// the engine set differ from current.
std::optional<QRect> scale_control(const QRect& d, const QRect& current, const ControlTraits& t, FormKind kind,
                                   const Factors& f, double fx, double fy);

// The vertical compression that brings two rows of controls (tops t1, t2; row height
// h1) together; none when the rows do not allow one. A correction below 0.8 counts as 1.
std::optional<double> compression_factor(int t1, int h1, int t2, double korekcija);

// The fitting step: the form's new size from its start size, the extent its controls
// reached and the rectangle it must fit in, with the reduction it implies.
struct Fit {
    QSize size;
    double zmanjsanja = 1.0;
};
Fit fit_form(QSize start, int max_x, int max_y, QSize bounds);

// Rounding of the engine: halves to even.
int round_even(double value);

}  // namespace zeter::zoom
