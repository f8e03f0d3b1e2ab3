#pragma once
// Changing an account code across the suite: the account is rewritten in a fixed list
// of columns of the company database and in the program parameters whose values are
// account codes. The general ledger's code change of KONTO hands its change here.

#include <QString>

#include <vector>

namespace zeter {

struct AccountColumn {
    QString table;
    QString column;
};

struct AccountParameter {
    QString program;
    QString name;
};

struct AccountCodeLists {
    std::vector<AccountColumn> columns;
    std::vector<AccountParameter> parameters;
};

// The lists, built afresh on every call, in their fixed order.
AccountCodeLists build_account_code_lists();

// On the default connection. Tables and columns the database lacks are skipped; KONTO's
// own row stays when the new account exists already. All in one transaction: on the first
// failing update everything is rolled back, the cache included, and false comes back with
// the server's text in error.
bool account_code_change(const QString& old_code, const QString& new_code, QString* error = nullptr);

}  // namespace zeter
