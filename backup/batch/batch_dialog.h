#pragma once
// The parameter dialogs of the batch reindex, archive and restore: one per mode family
// (one company, the SYSDBA run over a range, every company, the companies or shared
// database alone). Each repeats until its entries are right and fills the run's choices.

#include "backup/batch/batch_mode.h"

#include <QString>

namespace zeter {

struct TPodatkiIBInfo;

struct BatchDialogContext {
    QString installation_folder;  // ends with "/"
    int company = 0;              // the company of the grid's current row
    QString company_name;
    int server_code = 0;          // the companies database's server version code
    QString kinds;                // the database letters that set the defaults (V P D F S)
    QString companies_database;   // the companies database as its connection names it
    int first_company = 0;        // the lowest and highest number of the register (0: none)
    int last_company = 0;
};

// False when the user gave up or, in mode 0, the company cannot be reindexed (told).
bool ask_batch_choices(BatchMode mode, const BatchDialogContext& context, BatchChoices& choices);

// Whether the reindex of one company offers the character-set fix switched on: its data
// database has the on-disk structure of Firebird 2.x (11.0 or 11.1).
bool fix_charset_by_default(const TPodatkiIBInfo& data_database);

// The checks of the range and password entries; empty when right, else the message.
QString check_range(int from, int to, bool to_may_be_zero);
QString check_admin_password(const QString& password);

}  // namespace zeter
