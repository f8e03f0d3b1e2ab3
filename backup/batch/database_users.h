#pragma once
// Who else works in one database file of a company (or of the data folder), read as
// SYSDBA so that every attachment shows, not only the reader's own user's. The answer is
// three-valued: a database whose use cannot be checked must be treated as in use.

#include "admin/attachments/attachment_list.h"

#include <QString>
#include <QStringList>

namespace zeter {

struct DatabaseUsers {
    UsersCheck result = UsersCheck::None;
    int count = 0;
    QStringList lines;  // "Uporabnik-Postaja: ..." per attachment
    QString error;      // Unknown: why
};

// password: SYSDBA's, empty the installation's.
DatabaseUsers database_users(int company, const QString& file_name, const QString& password);

// True when the database file opens (test connection as SYSDBA).
bool database_opens(int company, const QString& file_name, const QString& password, QString* error = nullptr);

}  // namespace zeter
