#pragma once
// Binding a company's data database to its register row: the database's own identifier
// (PARAM BAZA_UNIQ_GUID) copied into ZAVIZ.GUID, by the shared-password administrator
// only. A database that cannot be opened is told as such, and the box says when the
// register row was written.

#include <QString>

namespace zeter {

class Tform_zeti_v2;

enum class AuthorizationStep {
    NoName,          // an empty company name: nothing to do
    NoDatabase,      // the data database does not exist
    NotOpened,       // it exists but does not open
    NoIdentifier,    // no PARAM table or no BAZA_UNIQ_GUID in it
    AlreadyBound,    // ZAVIZ.GUID holds it already
    Refused,         // the administrator did not log in
    Written,         // ZAVIZ.GUID written
    WriteFailed,
};

struct AuthorizationResult {
    AuthorizationStep step = AuthorizationStep::NoName;
    QString text;  // the box's text; empty for NoName
};

// For company n of the register; login runs the administrator's login when it is still
// needed (ok_user: the login of this run, set by a successful one).
AuthorizationResult authorize_company_database(int company, const QString& name, const QString& firme_connection,
                                               bool* ok_user);

// The miscellaneous menu's command, for the grid's current company.
void database_authorization_command(Tform_zeti_v2& form);

}  // namespace zeter
