#pragma once
// Giving a company a new number: its folder's files and its databases (in the hidden
// data folder renamed V + number) move to the new number as one unit, with nobody in its
// databases and the databases shut down while they move; only when every file has moved
// and opened do ZAVIZ, the tables that refer to the number and merko.ini follow, and any
// failure on the way leaves the company whole under its old number.

#include "admin/moves/guarded_moves.h"
#include "admin/moves/web_locations.h"

#include <QString>

#include <vector>

namespace zeter {

class Tform_zeti_v2;

namespace memdata {
class MemDataset;
}

// A column of the register's tables that holds a company number: ZAVIZ.SIFRA and each
// integer FIRMA or SIFRA_FIRME, taken from the tables' own definitions.
struct CompanyColumn {
    QString table;
    QString field;
};
std::vector<CompanyColumn> register_company_columns();

struct CompanyMoveContext {
    QString firme_connection;                  // the companies database (baza_firme)
    memdata::MemDataset* companies = nullptr;  // mtFirme
    QString ini_file;                          // merko.ini
    bool ini_keeps_list = false;               // the run keeps the company list in merko.ini
    FileMover mover;                           // empty: rename_or_copy
    WebDatabaseSettings web;                   // its rows follow the move when usable
};

struct NumberMoveResult {
    bool ok = false;
    QString error;  // why nothing was changed
    int databases = 0;
    int other_files = 0;
    int hidden_renamed = 0;  // databases of the hidden data folder
    int table_rows = 0;      // rows of the companies database that now carry the new number
    int web_rows = -1;       // locations corrected in the web database; -1 without one, -2 unreachable
};

// Why the new number cannot be taken (the dialog's message); empty when it can.
QString new_number_refusal(const CompanyMoveContext& context, int old_number, int new_number);

// The move itself, the checks included; on a failure nothing has changed.
NumberMoveResult move_company_number(const CompanyMoveContext& context, int old_number, int new_number);

// "Premik iz številke ..." with the counts.
QString number_move_summary(const NumberMoveResult& result, int old_number, int new_number);

// The command of the data menu.
void move_company_to_new_number(Tform_zeti_v2& form);

}  // namespace zeter
