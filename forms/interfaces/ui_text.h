#pragma once
// The text hook as the forms use it: every shown text passes translate_ui_text (core),
// and a form that asks for it (PrevediJezik) passes the texts of its components at
// show. No other interface language exists here, so nothing changes.

#include "core/ui/ui_text_hook.h"

class QWidget;

namespace zeter {

// The caption and the texts of the form's labels, buttons, group boxes and actions.
void translate_form_components(QWidget* form);

}  // namespace zeter
