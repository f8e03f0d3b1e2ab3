/*
 * Holds the fixed list of menu rights, built on first use, and tests a menu string for one of
 * them.
 */
#include "core/state/menu_rights.h"

namespace zeter {

const std::vector<MenuRight>& known_menu_rights() {
    static const std::vector<MenuRight> rights = {
        {QLatin1String(kAllUsersMenuRight),
         QString::fromUtf8("Nastavitve pregledov in skenirane mape vseh uporabnikov, brisanje podjetja")},
        {QLatin1String(kNoMenusRight), QString::fromUtf8("Brez pravic do menujev")},
    };
    return rights;
}

// A plain substring search, so the token counts anywhere in the string, and its case matters.
bool grants_all_users_rights(const QString& menus) { return menus.contains(QLatin1String(kAllUsersMenuRight)); }

}  // namespace zeter
