#pragma once
// The line break of the rights' notes and menus and of the users' messages.

#include <QString>

namespace zeter::users {

inline const QString kCrLf = QStringLiteral("\r\n");

}  // namespace zeter::users
