#pragma once
// The parameter dialog's registration: it fills the form framework's parameter-dialog
// point once the dialog widget is built.

namespace zeter {

void register_paramdialog();

}  // namespace zeter
