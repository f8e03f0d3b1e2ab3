/*
 * Turns the registry values of a form into a placement on the monitors present now, and the form's
 * geometry back into registry values. On the way in, the key is built, its values are read with
 * defaults for missing ones, and the result is tested against the candidate work areas. On the way
 * out, the current geometry is compared with the stored values and written. The functions keep no
 * state of their own, so the caller passes in the work areas, screens and geometry. Two more rules
 * place a splitter and confine a moving window.
 */
#include "forms/base/form_position.h"

#include "core/files/name_helpers.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"

#include <QStringList>

#include <algorithm>
#include <climits>

namespace zeter {

namespace {

const QString kPicker = QStringLiteral("fIzbiraVecZapisov");

// Exclusive right and bottom edges, as the rules count.
int right_of(const QRect& r) { return r.x() + r.width(); }
int bottom_of(const QRect& r) { return r.y() + r.height(); }

int read_int(const QString& key, const QString& name, int def) {
    return read_registry_value(key, name, def).toInt();
}

// The accepted range is the area shifted 11 pixels left, both ends included: an area from 0 with
// width 1920 holds -11 to 1909. A neighbour starting at 1920 also holds 1909, so the caller's
// order of testing decides.
bool holds_left(const QRect& area, int x) {
    return !area.isEmpty() && area.x() - 11 <= x && x <= right_of(area) - 11;
}

// Moves and cuts r so that it lies inside area.
QRect fitted_into(QRect r, const QRect& area) {
    // The size is cut first: std::clamp needs a lower bound not above the upper one, which a
    // rectangle larger than the area would break.
    r.setSize(r.size().boundedTo(area.size()));
    r.moveLeft(std::clamp(r.x(), area.x(), right_of(area) - r.width()));
    r.moveTop(std::clamp(r.y(), area.y(), bottom_of(area) - r.height()));
    return r;
}

}  // namespace

QString form_position_key(const QString& form_name, FormKind kind, const QString& menu_code) {
    QString name = form_name;
    if (kind == FormKind::PraznaCel && name.contains(kPicker))
        name = drop_number_after_underscore(name, 16);  // from the 17th character
    QString key = QStringLiteral("\\SOFTWARE\\Merko\\") + current_company().RegKeyName + QStringLiteral("\\FORME\\");
    if (!menu_code.isEmpty())
        key += menu_code + QLatin1Char('\\');
    // Only the form name is put in upper case; menu_code enters the key as given.
    return key + name.toUpper();
}

SavedFormPosition read_form_position(const QString& key, const QStringList& splitter_names,
                                     const SavedFormPosition& defaults) {
    SavedFormPosition p;
    p.Levo = read_int(key, QStringLiteral("Levo"), defaults.Levo);
    p.Zgoraj = read_int(key, QStringLiteral("Zgoraj"), defaults.Zgoraj);
    p.Sirina = read_int(key, QStringLiteral("Sirina"), defaults.Sirina);
    p.Visina = read_int(key, QStringLiteral("Visina"), defaults.Visina);
    // INT_MIN marks a missing value: no form stores it.
    const int maximized = read_int(key, QStringLiteral("Maximized"), INT_MIN);
    // Kept apart from Maximized so that decide_form_position can ignore a maximized state that
    // came only from the defaults.
    p.has_maximized = maximized != INT_MIN;
    p.Maximized = p.has_maximized ? maximized : defaults.Maximized;
    p.MaximizedLevo = read_int(key, QStringLiteral("MaximizedLevo"), defaults.MaximizedLevo);
    // A splitter found neither in the registry nor in the defaults reads as 0.
    for (const QString& name : splitter_names)
        p.splitters[name] = read_int(key, name, defaults.splitters.value(name));
    return p;
}

bool form_position_exists(const QString& key) {
    // write_form_position leaves "Levo" out when the size is not positive, so a key can hold other
    // values and still count as not existing.
    return read_int(key, QStringLiteral("Levo"), INT_MIN) != INT_MIN;
}

// The order matters: area_of_left and decide_form_position take the first area that fits, and
// area_of_left falls back to the first of the list. Screens equal to an area already listed are
// skipped.
QList<QRect> candidate_work_areas(const WorkAreas& areas, const QList<QRect>& screens) {
    QList<QRect> out;
    for (const QRect& r : {areas.monitor_work_area, areas.second_monitor_work_area, areas.third_monitor_work_area})
        if (!r.isEmpty())
            out.append(r);
    for (const QRect& r : screens)
        if (!r.isEmpty() && !out.contains(r))
            out.append(r);
    return out;
}

int monitor_of_left(int x, const WorkAreas& areas) {
    if (holds_left(areas.monitor_work_area, x))
        return 1;
    // Both ends are excluded here, unlike for monitor 1. With monitor 1 from 0 to 1920 and monitor
    // 2 starting at 1920, 1909 gives 1 and 1910 gives 2.
    auto strictly = [x](const QRect& a) { return !a.isEmpty() && a.x() - 11 < x && x < right_of(a) - 11; };
    if (strictly(areas.second_monitor_work_area))
        return 2;
    if (strictly(areas.third_monitor_work_area))
        return 3;
    return 1;
}

QRect area_of_left(int x, const QList<QRect>& areas) {
    for (const QRect& a : areas)
        if (holds_left(a, x))
            return a;
    return areas.isEmpty() ? QRect() : areas.first();
}

PositionDecision decide_form_position(const SavedFormPosition& saved, bool maximized_now, const WorkAreas& areas,
                                      const QList<QRect>& screens, QSize frame_extra) {
    PositionDecision d;
    const QRect& wa = areas.startup_work_area;
    d.vf_rect = wa;
    // Tested before the maximized state, so a maximized position without a usable size is not
    // applied either.
    if (saved.Sirina <= 0 || saved.Visina <= 0)
        return d;
    const QList<QRect> candidates = candidate_work_areas(areas, screens);
    const bool maximized = maximized_now || (saved.has_maximized && saved.Maximized != 0);
    if (maximized) {
        d.applied = d.maximized = true;
        d.vf_rect = area_of_left(saved.MaximizedLevo, candidates);
        if (d.vf_rect.isEmpty())
            d.vf_rect = wa;
        return d;
    }
    // The stored left and top count from the start-up area and the stored size excludes the frame.
    // With that area at x 1920, Levo 100, Sirina 800 and 16 pixels of frame, the rectangle starts
    // at 2020 and is 816 wide.
    const QRect r(wa.x() + saved.Levo, wa.y() + saved.Zgoraj, saved.Sirina + frame_extra.width(),
                  saved.Visina + frame_extra.height());
    const QPoint middle(r.x() + r.width() / 2, r.y() + r.height() / 2);
    // The middle point picks the monitor, so a form partly over an edge is still used. In an area
    // from 0 to 1920, a frame at 1500 with width 800 has its middle at 1900 and is moved to 1120.
    for (const QRect& area : candidates) {
        if (middle.x() >= area.x() && middle.x() < right_of(area) && middle.y() >= area.y() &&
            middle.y() < bottom_of(area)) {
            d.applied = true;
            d.vf_rect = fitted_into(r, area);
            return d;
        }
    }
    return d;  // off every monitor: the designed position stays
}

bool form_position_changed(const FormGeometry& now, const SavedFormPosition& stored, const WorkAreas& areas) {
    if (now.maximized) {
        if (stored.Maximized != 1)
            return true;
        // A maximized form is compared by monitor and not by pixel; its normal position and size
        // play no part here.
        if (monitor_of_left(now.absolute_left, areas) != monitor_of_left(stored.MaximizedLevo, areas))
            return true;
    } else if (now.pos.x() != stored.Levo || now.pos.y() != stored.Zgoraj || now.size.width() != stored.Sirina ||
               now.size.height() != stored.Visina || stored.Maximized != 0) {
        return true;
    }
    for (auto it = now.splitters.cbegin(); it != now.splitters.cend(); ++it) {
        const int before = stored.splitters.value(it.key(), 0);
        const int diff = std::abs(it.value() - before);
        // A visible splitter counts as changed from 1 pixel on, a hidden one only from 11.
        if (now.splitter_visible.value(it.key(), true) ? diff != 0 : diff > 10)
            return true;
    }
    return false;
}

bool write_form_position(const QString& key, const FormGeometry& now, const FormGeometry& normal) {
    bool ok = true;
    // The write stands left of && in each of these lines, so a failed write does not stop the
    // later ones; the result only records that one failed.
    for (auto it = now.splitters.cbegin(); it != now.splitters.cend(); ++it)
        if (now.splitter_visible.value(it.key(), true))
            ok = write_registry_value(key, it.key(), it.value()) && ok;
    const FormGeometry& g = now.maximized ? normal : now;
    // With an empty size the four values stay as they were stored, while the maximized values
    // below are still written.
    if (g.size.width() > 0 && g.size.height() > 0) {
        ok = write_registry_value(key, QStringLiteral("Zgoraj"), g.pos.y()) && ok;
        ok = write_registry_value(key, QStringLiteral("Levo"), g.pos.x()) && ok;
        ok = write_registry_value(key, QStringLiteral("Sirina"), g.size.width()) && ok;
        ok = write_registry_value(key, QStringLiteral("Visina"), g.size.height()) && ok;
    }
    ok = write_registry_value(key, QStringLiteral("Maximized"), now.maximized ? 1 : 0) && ok;
    ok = write_registry_value(key, QStringLiteral("MaximizedLevo"), now.absolute_left) && ok;
    return ok;
}

// p is the far edge of the splitter until the last line takes w off again. With c 500 and w 5, v
// 200 stays 200; v 50 gives p 105 and returns 100; v 450 leaves 45 pixels behind, so p becomes 400
// and 395 is returned. Below 221 pixels v comes back unchanged.
int splitter_position(int v, int w, int c) {
    int p = v + w;
    if (c >= 221) {
        const int t = w > 20 ? 10 : w;
        p = v + t;
        const int r = c - p;
        if (r > 99 && v <= 99)
            p = t + 100;
        else if (r <= 99)
            p = c - 100;
    }
    return p - w;
}

QRect keep_inside_work_area(const QRect& proposed, const QRect& wa, int top_limit) {
    int x = proposed.x(), y = proposed.y(), cx = proposed.width(), cy = proposed.height();
    // A proposal whose four numbers add up to 0, such as an all-zero one, goes back untouched.
    if (x + y + cx + cy == 0)
        return proposed;
    x = std::max(x, wa.x());
    y = std::max(y, top_limit);
    if (x + cx > right_of(wa)) {
        // Moving comes before cutting. In an area from 0 to 1920, a frame at 1500 with width 800
        // moves to 1120 and keeps its width; one 2000 wide goes to 0 and is cut to 1920.
        if (right_of(wa) - cx > wa.x()) {
            x = right_of(wa) - cx;
        } else {
            x = wa.x();
            cx = wa.width();
        }
    }
    if (y + cy > bottom_of(wa)) {
        // Here top_limit takes the place of the area's top. With the bottom at 1040 and top_limit
        // 60, a height of 1000 would need y 40, so the frame starts at 60 and is cut to 980.
        if (bottom_of(wa) - cy > top_limit) {
            y = bottom_of(wa) - cy;
        } else {
            y = top_limit;
            cy = bottom_of(wa) - top_limit;
        }
    }
    return {x, y, cx, cy};
}

}  // namespace zeter
