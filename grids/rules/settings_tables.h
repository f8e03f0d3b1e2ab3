#pragma once
// The tables of the colouring rules and the extra columns as their forms use them:
// which table on which connection, the list of one grid's rows (a live query whose
// values are bound parameters), the next code, and the changes of several rows, each
// one transaction.

#include "grids/layout/grid_store.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace zeter::db {
class Query;
}

namespace zeter::grids {

struct SettingsTable {
    QString table;       // BARVANJE_GRIDA, CXBARVANJE_GRIDA, DODATNA_POLJA_NA_GRIDU, CXDODATNA_POLJA_NA_GRIDU
    QString connection;  // the program's database, or the shared one for cx grids; empty when not open
    bool cx = false;
    bool usable() const { return !connection.isEmpty(); }
};
SettingsTable colour_rule_table(bool cx);
SettingsTable extra_column_table(bool cx);
// Creates the table when it is missing; false (reported) without a connection or table.
bool ensure_settings_table(const SettingsTable& t);

// The owners a list shows: the colouring list shows everybody's, this workstation's and
// this user's rows; the extra-column list every owner's.
struct ListFilter {
    QString form_key;
    QString grid_key;
    QString program;
    QString station;      // 20 characters
    QString user;         // 20 characters
    bool own_only = true;
};
// Ordered by SIFRA; none (reported) when it cannot be opened.
std::unique_ptr<db::Query> open_settings_list(const SettingsTable& t, const ListFilter& filter);

// MAX(SIFRA) + 1 of the whole table; 1 when it is empty; 0 when it cannot be read.
int next_settings_code(const SettingsTable& t);

// Swaps the codes of two rules (both above 0 and different): a rule left with the parking
// code -5 first gets a fresh code, then the three moves run as one transaction.
bool swap_rule_codes(const SettingsTable& t, int b, int c);
// Deletes the rows by code in one transaction, then writes an activity-log row for each.
bool delete_settings_rows(const SettingsTable& t, const std::vector<int>& codes, const std::vector<QString>& forms,
                          const std::vector<QString>& texts);
// Inserts a copy of the row with the new code.
bool copy_settings_row(const SettingsTable& t, int code, int new_code);

// owner_record_exists: another row of the grid and program (code other than `code`) has
// the owner: 0 everybody, 1 the workstation, 2 the user.
bool owner_record_exists(const SettingsTable& t, const ListFilter& filter, int owner, int user_id, int code);

struct ColourRule;
// The row of a colouring rule for everybody (no owner) of a grid, stamped as given.
GridStatement colour_rule_insert(const QString& table, const QString& program, const QString& form_key,
                                 const QString& grid_key, const ColourRule& rule, const ChangeStamp& stamp);

}  // namespace zeter::grids
