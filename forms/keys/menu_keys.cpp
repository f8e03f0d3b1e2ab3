/*
 * Builds the shortcut column of a menu item: caption "Print" with n 5 gives "Print", a tab and
 * "Ctrl+Alt+F5 / Ctrl+Shift+F5".
 */
#include "forms/keys/menu_keys.h"

namespace zeter {

QString ctrl_alt_function_key_text(int n) {
    const QString key = QStringLiteral("F") + QString::number(n);
    return QStringLiteral("Ctrl+Alt+") + key + QStringLiteral(" / Ctrl+Shift+") + key;
}

QString with_ctrl_alt_function_key(const QString& caption, int n) {
    return caption + u'\t' + ctrl_alt_function_key_text(n);
}

}  // namespace zeter
