#pragma once
// How a saved parameter set keeps the controls of a dialog: each control's value as one
// text named after the control (four for a multi-code picker), read back by the
// control's class, and the empty value that clearing the entries puts in.

#include <QString>

#include <vector>

class QWidget;

namespace zeter {

struct SetFieldValue {
    QString polje;     // the control's name, with the part's suffix for a picker
    QString vrednost;
};

// A text field whose characters are masked (a password): saved sets leave it out.
bool is_password_field(const QWidget* control);

// The rows a control is saved as, in order; none for a class that is not saved and for
// a password field.
std::vector<SetFieldValue> set_values_of(QWidget* control);

// Whether a saved row named `polje` belongs to the control (its name, or a picker's
// name with a part's suffix).
bool set_value_belongs_to(const QWidget* control, const QString& polje);

// Puts a saved value into the control when `polje` names it or one of its parts; false
// when it names neither. A password field keeps its value.
bool restore_set_value(QWidget* control, const QString& polje, const QString& vrednost);

// Empties the control as clearing the entries does.
void clear_set_value(QWidget* control);

}  // namespace zeter
