#pragma once
// The parameter dialog's registration: it fills the form framework's parameter-dialog
// point with TForm_ekran.

namespace zeter {

void register_paramdialog();

}  // namespace zeter
