#pragma once
// "Prikaz podatkov o polju v namigu": every control of a form gets a hint that tells
// its kind and name, the table and field it edits, its size and longest entry, and its
// position, so that support can see where a field's data lives by hovering over it.

#include <QString>
#include <QStringList>

class QWidget;

namespace zeter {

// The hint text of one control (empty when it carries no data); the line of a control
// without data goes to without_data.
QString field_data_hint(QWidget* control, QStringList* without_data = nullptr);

// Sets the hints of every control of the form; the controls without data are listed
// for the user with id -1.
void show_field_data_in_hints(QWidget* form);

}  // namespace zeter
