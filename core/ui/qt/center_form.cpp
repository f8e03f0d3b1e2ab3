/*
 * Computes where windows go and moves forms there. center_form and position_window both pass
 * through position_on_main_monitor, which brings the program's shared WorkAreas up to date and
 * then lets center_form_position do the arithmetic. That step may also change the shared areas, so
 * one placement influences the next.
 */
#include "core/ui/qt/center_form.h"

#include "core/state/company_state.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zeter {

namespace {

QPointer<QWidget>& registered_main_form() {
    // A QPointer turns null when the form is destroyed, so main_form never returns a dangling
    // pointer.
    static QPointer<QWidget> form;
    return form;
}

QScreen* screen_of_main_form() {
    if (QWidget* form = main_form(); form && form->screen())
        return form->screen();
    return QGuiApplication::primaryScreen();
}

QList<QRect> screen_areas() {
    QList<QRect> out;
    for (QScreen* s : QGuiApplication::screens())
        out.append(s->availableGeometry());
    return out;
}

// Right and bottom edges as the exclusive coordinates the placement rules count with.
int right_of(const QRect& r) { return r.x() + r.width(); }
// QRect::bottom() would be one less: y 0 and height 1080 give 1080 here, 1079 there.
int bottom_of(const QRect& r) { return r.y() + r.height(); }

}  // namespace

void set_main_form(QWidget* form) { registered_main_form() = form; }
QWidget* main_form() { return registered_main_form().data(); }

void refresh_monitor_work_areas(WorkAreas& areas, const QRect& main_monitor_area, const QList<QRect>& screens) {
    QRect* areas_of[] = {&areas.second_monitor_work_area, &areas.third_monitor_work_area};
    // The recorded monitor area counts too: it may still be that of the monitor the main form has
    // just left.
    auto stands_for_main = [&](const QRect& r) {
        return r.isEmpty() || r == main_monitor_area || r == areas.monitor_work_area;
    };
    // Reads the slots as they are now, so a screen just given to the second is not given to the
    // third. With all areas on A and screens A, B, C the slots become B and C; with only A and B
    // the third stays A.
    auto taken = [&](const QRect& r) { return r == *areas_of[0] || r == *areas_of[1]; };
    for (QRect* slot : areas_of) {
        if (!stands_for_main(*slot))
            continue;
        for (const QRect& screen : screens) {
            if (!stands_for_main(screen) && !taken(screen)) {
                *slot = screen;
                break;
            }
        }
    }
}

QPoint center_form_position(QSize size, const QRect& main_monitor_area, bool keep_on_main_monitor,
                            WorkAreas& areas, bool recentre) {
    const QRect& start = areas.startup_work_area;
    // The middle of the start-up area: x 0, width 1920 and a form 800 wide give 560.
    int left = (start.x() + right_of(start) - size.width()) / 2;
    int top = (start.y() + bottom_of(start) - size.height()) / 2;

    if (keep_on_main_monitor) {
        // Kept for the swap: when the main form moves from A to the second monitor B, B becomes
        // the main area and the second slot takes A, so no monitor is lost.
        const QRect old_area = areas.monitor_work_area;
        areas.monitor_work_area = main_monitor_area;
        if (areas.monitor_work_area == areas.second_monitor_work_area)
            areas.second_monitor_work_area = old_area;
        if (areas.monitor_work_area == areas.third_monitor_work_area)
            areas.third_monitor_work_area = old_area;

        const QRect& area = areas.monitor_work_area;
        // A form taller than the area would get a top above it; max holds it at the upper edge.
        // The width is treated alike.
        if (top + size.height() > bottom_of(area))
            top = std::max(bottom_of(area) - size.height(), area.y());
        if (left + size.width() > right_of(area))
            left = std::max(right_of(area) - size.width(), area.x());
        // With the start-up area at 0 to 1920 and the main monitor at 1920 to 3840, a form 800
        // wide has left 560 and is moved to 2480. Without recentre the last line would put it at
        // 1920.
        if (recentre && left < area.x() && size.width() < area.width())
            left = (area.x() + right_of(area) - size.width()) / 2;
    }

    const QRect& area = areas.monitor_work_area;
    return {std::max(left, area.x()), std::max(top, area.y())};
}

namespace {

// center_form_position on the work areas of the program, with the main form's screen.
QPoint position_on_main_monitor(QSize size, QScreen* screen, bool keep_on_main_monitor, bool recentre) {
    WorkAreas& areas = work_areas();
    const QRect screen_area = screen ? screen->availableGeometry() : QRect();
    // Before start-up has recorded the work areas, the screen's work area stands in.
    const bool no_startup_area = areas.startup_work_area.isEmpty();
    if (no_startup_area)
        areas.startup_work_area = screen_area;
    // Unlike the start-up area this one stays recorded. With keep_on_main_monitor
    // center_form_position sets it itself.
    if (areas.monitor_work_area.isEmpty() && !keep_on_main_monitor)
        areas.monitor_work_area = screen_area;
    if (keep_on_main_monitor)
        refresh_monitor_work_areas(areas, screen_area, screen_areas());
    const QPoint p = center_form_position(size, screen_area, keep_on_main_monitor, areas, recentre);
    if (no_startup_area)
        areas.startup_work_area = QRect();
    return p;
}

}  // namespace

void center_form(QWidget* form, bool keep_on_main_monitor, bool set_position) {
    if (!form)
        return;
    TPodatkiPodjetja& company = current_company();
    QScreen* screen = screen_of_main_form();
    if (company.RegKeyName.isEmpty()) {
        if (set_position && screen) {
            // The whole screen, not its available part; the shared work areas stay untouched on
            // this path.
            const QRect g = screen->geometry();
            form->move(g.x() + (g.width() - form->width()) / 2, g.y() + (g.height() - form->height()) / 2);
        }
        return;
    }
    // A lasting change to the shared company data, made by position_window as well.
    if (company.DatotekeImeProg.isEmpty())
        company.DatotekeImeProg = company.RegKeyName;

    // The size includes the window frame because move places the frame's corner.
    form->move(position_on_main_monitor(form->frameGeometry().size(), screen, keep_on_main_monitor, true));
}

void position_window(int& left, int& top, int width, int height, bool keep_on_main_monitor) {
    TPodatkiPodjetja& company = current_company();
    if (company.RegKeyName.isEmpty())
        return;
    if (company.DatotekeImeProg.isEmpty())
        company.DatotekeImeProg = company.RegKeyName;
    const QPoint p = position_on_main_monitor({width, height}, screen_of_main_form(), keep_on_main_monitor, false);
    left = p.x();
    top = p.y();
}

}  // namespace zeter
