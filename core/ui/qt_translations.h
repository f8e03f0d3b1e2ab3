#pragma once
// Qt's own texts (file, print and page dialogs, standard buttons, context menus) in
// Slovenian: every Slovenian catalogue of Qt that is installed, and our own texts for
// what those catalogues lack (Debian's catalogue is older than Qt 6 and names some
// texts under contexts Qt has since renamed).

#include <QString>

namespace zeter {

// Loads Qt's Slovenian catalogues (qtbase_sl, qt_sl, qt_help_sl ... as present) from
// folder, or from Qt's translations folder when folder is empty, and our own texts after
// them. False when no catalogue of Qt is installed: our texts are loaded all the same.
// A second call first removes what the first loaded.
bool install_qt_translations(const QString& folder = {});
// Removes what install_qt_translations loaded (Qt speaks English again).
void remove_qt_translations();

}  // namespace zeter
