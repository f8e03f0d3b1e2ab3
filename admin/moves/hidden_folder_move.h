#pragma once
// Switching an installation, once, to the hidden-data-folder layout: every company's
// databases move out of its numbered folder into one folder under the names
// V0007_PODATKI.FDB ..., the companies and shared databases beside them, and merko.ini's
// [PARAMS] DBPATH names the folder. All of it moves as one unit with nobody in the
// databases, and DBPATH is written only once every database has moved and opened; a run
// on an installation that has moved already does nothing and says so. Each run is
// logged in PremikBazPodatkov.txt of the data folder.

#include "admin/moves/guarded_moves.h"

#include <QString>
#include <QStringList>

namespace zeter {

class Tform_zeti_v2;

// The name of a company folder's database in the hidden folder: "V0007_PODATKI.FDB",
// "V0007_2019_PRILOGE.FDB" ...; empty for a file that is not one of the company's
// databases (a year before 2000, another name).
QString hidden_database_name(const QString& file_name, int company);

// The default hidden folder: the data folder's parent + "MerkoDB".
QString proposed_hidden_folder(const QString& data_folder);

struct HiddenMoveRequest {
    QString hidden_folder;     // exists, local
    QList<int> companies;      // numbers whose folders hold the databases
    QString ini_file;          // merko.ini
    bool fresh_log = false;    // start PremikBazPodatkov.txt afresh
    FileMover mover;           // empty: rename_or_copy
};

struct HiddenMoveResult {
    bool ok = false;
    QString error;         // why nothing was moved
    bool tested = false;   // the hidden folder took a test file (the program ends then)
    int companies = 0;
    int databases = 0;
};

// Why the move cannot run on this installation; empty when it can.
QString hidden_move_refusal(const QList<int>& companies);

// The move itself; the checks of the folder included. On a failure nothing has moved.
HiddenMoveResult move_databases_to_hidden_folder(const HiddenMoveRequest& request);

// "Premik podatkovnih baz v skrito mapo je zaključen. ..."
QString hidden_move_summary(const HiddenMoveResult& result);

// The data menu's command; the program ends after a run that reached the hidden folder.
void move_databases_to_hidden_folder_command(Tform_zeti_v2& form);

}  // namespace zeter
