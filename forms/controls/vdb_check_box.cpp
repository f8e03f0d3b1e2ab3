/*
 * Keeps a check box and a dataset field in step both ways: show_field turns the field's value into
 * the box's state, and nextCheckState turns a user's toggle into a write through the FieldLink,
 * then shows what the field holds.
 */
#include "forms/controls/vdb_check_box.h"

#include "core/db/dataset.h"
#include "core/ui/messages.h"

#include <QSignalBlocker>

namespace zeter {

TVDBCheckBox::TVDBCheckBox(QWidget* parent) : QCheckBox(parent) {
    connect(&link_, &FieldLink::data_changed, this, &TVDBCheckBox::show_field);
}

TVDBCheckBox::TVDBCheckBox(const QString& caption, QWidget* parent) : TVDBCheckBox(parent) { setText(caption); }

TVDBCheckBox::~TVDBCheckBox() = default;

void TVDBCheckBox::setValueChecked(const QString& value) {
    checked_ = value;
    show_field();
}

void TVDBCheckBox::setValueUnchecked(const QString& value) {
    unchecked_ = value;
    show_field();
}

// Numeric fields compare as numbers, so "1" matches a stored 1.0, and a ValueChecked that is no
// number matches nothing. Other types compare as trimmed text.
bool TVDBCheckBox::value_is_checked(const db::Field& field) const {
    if (!field.exists() || field.is_null()) return false;
    if (db::is_integer_type(field.type()) || db::is_float_type(field.type())) {
        bool ok = false;
        const double wanted = checked_.trimmed().toDouble(&ok);
        return ok && field.as_double() == wanted;
    }
    return field.as_string().trimmed() == checked_.trimmed();
}

void TVDBCheckBox::show_field() {
    if (!link_.dataset()) return;  // unbound: the caller sets the state
    const bool on = link_.has_field() && value_is_checked(link_.field());
    // Showing a record must not emit toggled, which listeners would take for a change by the user.
    const QSignalBlocker block(this);
    setChecked(on);
}

QVariant TVDBCheckBox::typed(const QString& value) const {
    const db::Field f = link_.field();
    if (f.exists() && db::is_integer_type(f.type())) return value.trimmed().toLongLong();
    if (f.exists() && db::is_float_type(f.type())) return value.trimmed().toDouble();
    return value;
}

void TVDBCheckBox::nextCheckState() {
    if (!link_.dataset()) {
        QCheckBox::nextCheckState();
        return;
    }
    if (link_.read_only() || !link_.has_field()) {
        show_field();
        return;
    }
    // The box has not toggled yet, so the wanted state is the opposite of the present one.
    const bool on = !isChecked();
    if (!link_.write_value(typed(on ? checked_ : unchecked_))) {
        show_error(link_.error());
        show_field();
        return;
    }
    show_field();
}

}  // namespace zeter
