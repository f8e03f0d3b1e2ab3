// Remembered values of the parameter dialog.
#include "paramdialog/ekran/form_ekran.h"

namespace zeter::paramdialog {

void TForm_ekran::restore_remembered() {}
void TForm_ekran::save_remembered() {}
void TForm_ekran::forget_remembered() {}

}  // namespace zeter::paramdialog
