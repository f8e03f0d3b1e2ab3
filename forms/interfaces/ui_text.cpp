/*
 * Passes the form on to translate_form_texts, which does the work.
 */
#include "forms/interfaces/ui_text.h"

#include "forms/base/form_caption.h"

namespace zeter {

void translate_form_components(QWidget* form) { translate_form_texts(form); }

}  // namespace zeter
