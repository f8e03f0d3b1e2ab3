/*
 * Finds the NewGenForm side of a widget by a dynamic cast; null gives null.
 */
#include "forms/newgen/new_gen_form.h"

#include <QWidget>

namespace zeter {

NewGenForm* new_gen_form(QWidget* form) { return dynamic_cast<NewGenForm*>(form); }

}  // namespace zeter
