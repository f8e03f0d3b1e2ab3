#pragma once
// The tables of the companies database (firme.fdb) and of the shared database
// (skupna.fdb), and the once-per-run upgrade that brings a companies database up to date
// from them. Table creation goes through kreiraj_vse; its errors stop one table only.

#include <QString>
#include <QStringList>

namespace zeter {

struct TDatoteke;

// Registers the 17 tables of the companies database, in their fixed order. Registering
// again adds them again; lookups find the first.
void define_register_tables(TDatoteke& defs);
// SK_PARAM of the shared database (OPIS, VREDNOST): only its parameter rows are used here.
void define_shared_tables(TDatoteke& defs);

struct RegisterUpgradeResult {
    bool ran = false;          // false: it had already run in this run of the program
    QStringList statements;    // every schema-changing statement, in order
    QStringList failed_tables; // tables a step could not bring up to date
    QStringList kept_columns;  // columns left on their own type by the move onto the domains
    QStringList errors;        // the texts of the statements that failed, shown in no box
};

// Brings the companies database on the connection up to date; does nothing when it has
// already run in this run of the program. A statement that fails stops only its step and
// opens no box: its text is in errors, for report_register_upgrade to say once.
RegisterUpgradeResult upgrade_register_database(TDatoteke& defs, const QString& connection);
// Clears the once-per-run mark and upgrades.
RegisterUpgradeResult upgrade_register_database_again(TDatoteke& defs, const QString& connection);
// Says once what the upgrade could not do: one warning for every failed statement of the
// run (a database the program's user may not change fails them all), and the columns it
// left on their own type; each failure and the kept columns are lines of the error log.
// Nothing when the upgrade did not run or did everything.
void report_register_upgrade(const RegisterUpgradeResult& result, const QString& user);

// Clears the once-per-run mark only: the next upgrade runs as in a new run of the program.
void forget_register_upgrade();

// kreiraj_vse for one table (empty = every table) without index rebuilding and with new
// columns filled with zero values; a failure stops only this call.
void create_register_table(const QString& table, TDatoteke& defs, const QString& connection,
                           RegisterUpgradeResult* result = nullptr);

}  // namespace zeter
