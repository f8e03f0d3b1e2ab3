#pragma once
// The menu rights (`MENUJI`) that this system and the library it shares with the business
// programs read themselves: tokens with a leading "+" on the lines of a user's menu string.
// The rights checks ask here, and the rights entry offers the same list as its F1 choice.

#include <QString>

#include <vector>

namespace zeter {

struct MenuRight {
    QString token;        // as it stands on a line of the menu string: "+P"
    QString description;  // what it grants, for the choice
};

// "+P": every user's saved view settings and scan folders, and deleting a company.
inline constexpr char kAllUsersMenuRight[] = "+P";
// The stored value of a right without menus (an empty value is read as this).
inline constexpr char kNoMenusRight[] = "+0";

// Every token the rights checks read, in the order of the choice.
const std::vector<MenuRight>& known_menu_rights();

// The menu string grants what "+P" grants (compared as it is given: callers that read a
// stored value upper-case it first).
bool grants_all_users_rights(const QString& menus);

}  // namespace zeter
