#pragma once
// Saved form positions: one registry key per form under
// "\SOFTWARE\Merko\<RegKeyName>\FORME\<FORM NAME>" with the values "Levo", "Zgoraj"
// (relative to the start-up work area), "Sirina", "Visina" (the client size),
// "Maximized", "MaximizedLevo" and one value per named splitter. The rules are plain
// functions here; the base forms call them with their widgets' geometry.

#include "forms/base/control_kind.h"

#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace zeter {

struct WorkAreas;

// The key of a form. Tvf_prazna_cel gives all numbered copies of the multi-record
// picker ("fIzbiraVecZapisov...") one key; menu_code (Tvf_prazna with its position
// per menu) puts the key below the user's menu.
QString form_position_key(const QString& form_name, FormKind kind, const QString& menu_code = {});

struct SavedFormPosition {
    int Levo = 0;
    int Zgoraj = 0;
    int Sirina = 0;
    int Visina = 0;
    bool has_maximized = false;
    int Maximized = 0;
    int MaximizedLevo = 0;
    QMap<QString, int> splitters;  // by splitter name; only the names asked for
};

// Reads the values; missing ones take those of defaults.
SavedFormPosition read_form_position(const QString& key, const QStringList& splitter_names = {},
                                     const SavedFormPosition& defaults = {});
bool form_position_exists(const QString& key);  // its "Levo" value exists

// The work areas a saved position may lie on: the main form's monitor, the second and
// third monitor, then every screen's available geometry.
QList<QRect> candidate_work_areas(const WorkAreas& areas, const QList<QRect>& screens);

// Monitor 1, 2 or 3 (the work areas of WorkAreas) of a left coordinate, with a margin
// of 11 pixels; 1 when none holds it.
int monitor_of_left(int x, const WorkAreas& areas);
// The area of the list holding x by the same rule; the first when none does.
QRect area_of_left(int x, const QList<QRect>& areas);

struct PositionDecision {
    bool applied = false;    // a saved position is to be used
    bool maximized = false;  // open maximized in vf_rect
    QRect vf_rect;           // the frame rectangle the form is placed, fitted and centred in
};

// What a saved position means for a form now: a normal one lying on no work area, or
// with a size not above 0, is ignored (vf_rect is the start-up area); one larger than
// its work area is cut to it and moved inside. A maximized one opens on the monitor of
// "MaximizedLevo". frame_extra is what the window frame adds to the client size.
PositionDecision decide_form_position(const SavedFormPosition& saved, bool maximized_now, const WorkAreas& areas,
                                      const QList<QRect>& screens, QSize frame_extra = QSize(0, 0));

// The form's geometry as the save compares and writes it.
struct FormGeometry {
    QPoint pos;           // frame top-left relative to the start-up work area
    QSize size;           // client size
    bool maximized = false;
    int absolute_left = 0;
    QMap<QString, int> splitters;
    QMap<QString, bool> splitter_visible;
};

// The check before a save: true when the form differs from what is stored. stored
// holds the values read with the reference of the last read as defaults.
bool form_position_changed(const FormGeometry& now, const SavedFormPosition& stored, const WorkAreas& areas);

// Writes the values; a maximized form writes its normal geometry (normal) too.
bool write_form_position(const QString& key, const FormGeometry& now, const FormGeometry& normal);

// Where a saved splitter value v puts a splitter of width w in a parent of client size c:
// the size before the splitter, at least 100 pixels on each side in parents of 221
// pixels and more.
int splitter_position(int v, int w, int c);

// The rule that keeps a moving window inside the work area and below top_limit: the
// proposed frame rectangle, moved (and cut) into place.
QRect keep_inside_work_area(const QRect& proposed, const QRect& work_area, int top_limit);

}  // namespace zeter
