#pragma once
// Placement of windows in the work area of the monitor that shows the main form.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace zeter {

struct WorkAreas;

// The application's main form, used to find "its" monitor; none until registered.
void set_main_form(QWidget* form);
QWidget* main_form();

// Centres the form on the start-up work area and, with keep_on_main_monitor, keeps it
// inside the work area of the main form's monitor. Before the program's registry key
// name is known the form is only centred on the screen (when set_position is on).
void center_form(QWidget* form, bool keep_on_main_monitor = true, bool set_position = true);

// The placement of center_form for a window that is not a form (no final horizontal
// re-centring): writes left and top of a window of the given size; sets nothing before
// the program's registry key name is known.
void position_window(int& left, int& top, int width, int height, bool keep_on_main_monitor = true);

// The computation of center_form: the top-left corner of a form of the given size.
// main_monitor_area is the work area of the monitor that shows the main form; with
// keep_on_main_monitor it becomes areas.monitor_work_area (swapping with the second
// or third monitor's area when the main form moved there).
// recentre: a form still left of the work area, and narrower than it, is centred in it.
QPoint center_form_position(QSize size, const QRect& main_monitor_area, bool keep_on_main_monitor,
                            WorkAreas& areas, bool recentre = true);

// Fills the second and third monitor's work areas from the other screens while they
// still stand for the main monitor (start-up sets all of them to one screen).
void refresh_monitor_work_areas(WorkAreas& areas, const QRect& main_monitor_area, const QList<QRect>& screens);

}  // namespace zeter
