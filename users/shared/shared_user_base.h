#pragma once
// The shared user base of the companies: its switch, the users who may open databases
// added later, and the copy of each company's users into the register's UPORABNIK.

#include <QString>
#include <QStringList>

namespace zeter {

class Tform_zeti_v2;

namespace users {
// The highest company number.
constexpr int kLastCompany = 5000;
}  // namespace users

// The name of the register connection the form has open; empty when it has none.
QString register_connection_name(Tform_zeti_v2& form);

// The dialog "Vklop (izklop) skupne baze uporabnikov podjetij" and what it sets.
void SharedUserBaseOnOff(Tform_zeti_v2& form);

// Copies the users of the companies from..to into the register (one transaction per
// company); false when a company could not be copied (its register rows stay).
bool copy_company_users(Tform_zeti_v2& form, int from, int to);

// One company's users into the register (its old rows replaced in one transaction): 1
// copied, 0 skipped (no database or no UPORABNIK), -1 failed (a database that exists but
// does not open, a statement, or no transaction because the register's table definitions
// are not set; its rows stay).
int copy_one_company_users(int company, const QString& connection_name);

// The message for a company whose database exists but does not open.
QString company_not_open_text(int company, const QString& name);

// The access users of databases added later: at most 15 names, "MERKO" when none.
QStringList access_users(const QString& connection_name);
// Writes the switch and the access users in one transaction; false when nothing changed.
bool write_shared_user_base(bool on, const QStringList& names, const QString& connection_name);

// Writes one register parameter of PARAM (NAZIV, VREDNOST) inside the caller's
// transaction; false when the statement failed.
bool write_register_param(const QString& name, const QString& value, const QString& connection_name);

}  // namespace zeter
