// The updater's three message boxes.
#pragma once

#include <QString>

class QWidget;

namespace upvane {

// Padded with blanks to at least 70 characters, which widens the box.
QString padded_message(const QString& text);

void show_error_box(QWidget* parent, const QString& text);        // "Napaka", "&V redu"
void show_information_box(QWidget* parent, const QString& text);  // "Obvestilo", "&V redu"
// "Prekinitev" with "&Da" and "&Ne"; true on "&Da".
bool ask_confirmation(QWidget* parent, const QString& text, bool default_yes);

}  // namespace upvane
