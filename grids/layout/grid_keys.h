#pragma once
// How a grid is named in the layout stores, which slot the user's special parameters
// force, and which fields a grid may not show.

#include <QString>

class QWidget;

namespace zeter::grids {

// The name without a trailing "_" + digits (a form's copy number): "FORM_X_12" gives
// "FORM_X"; a name ending in "_" or with no underscore before its digits stays.
QString strip_copy_suffix(const QString& name);

struct LayoutKeys {
    QString form;    // the form's name without its copy number, upper-cased, at most 40
    QString grid;    // the grid's (or the cx view's) name upper-cased, at most 40
    QString layout;  // form + "-" + grid + suffix: FORMGRID and the stem of the GRIDI names
    QString base;    // the same without the suffix (older installations)
};

// "#" + hint + "#" for the shared selection form (and, for cx grids, the multi-select
// forms) with a hint; empty otherwise. The form's hint is its tool tip.
QString layout_key_suffix(const QWidget* form, bool cx);
LayoutKeys layout_keys(const QWidget* form, const QString& grid_name, bool cx);
// The typed string grid's key: the form name (with number appended when 1 or more, then
// stripped of its copy number), "-", the grid name, upper-cased.
QString vc_layout_key(const QString& form_name, const QString& grid_name, int number);

// The first n of 1..max_slot whose "*GRID" + n + ";" is in the notes; 0 when none.
int forced_slot_of(const QString& notes, int max_slot);
// The same for the logged-in user's notes.
int forced_start_slot(int max_slot);

// The field is in the comma-separated forbidden list (case-insensitive).
bool field_forbidden(const QString& field, const QString& forbidden);
// A purchase-price field: "NAB" with "CENA", or "NAB" with "VRED".
bool purchase_price_field(const QString& field);
// What both rules hide.
bool field_must_hide(const QString& field, const QString& forbidden, bool purchase_ban);

// The most columns a stored layout gives a grid; entries after them are not read.
inline constexpr int kMaxLayoutColumns = 2000;

// The column entry of a database grid: field;caption;width;visibility (1/0). A caption
// may hold ";": the entry is read from both ends.
QString column_entry(const QString& field, const QString& caption, int width, bool visible);
struct ColumnEntry {
    QString field;
    QString caption;
    int width = 0;
    bool visible = true;
};
ColumnEntry parse_column_entry(const QString& entry);

}  // namespace zeter::grids
