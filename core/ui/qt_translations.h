#pragma once
// Qt's own texts (file dialogs, standard buttons, context menus) in Slovenian.

#include <QString>

namespace zeter {

// Loads Qt's Slovenian catalogue ("qtbase_sl", else the older "qt_sl") from folder, or from
// Qt's translations folder when folder is empty, into the application. False when none is
// installed: Qt then keeps its English texts and the program runs as it is.
bool install_qt_translations(const QString& folder = {});

}  // namespace zeter
