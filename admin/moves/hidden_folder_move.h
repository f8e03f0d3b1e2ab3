#pragma once
// Switching an installation, once, to the hidden-data-folder layout: every company's
// databases move out of its numbered folder into one folder under the names
// V0007_PODATKI.FDB ..., the companies and shared databases beside them, and merko.ini's
// [PARAMS] DBPATH names the folder. All of it moves as one unit with nobody in the
// databases, and DBPATH is written only once every database has moved and opened; a run
// on an installation that has moved already does nothing and says so. Each run is
// logged in PremikBazPodatkov.txt of the data folder.

#include "admin/moves/guarded_moves.h"
#include "admin/moves/web_locations.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace zeter {

class TSplash;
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
    // The progress window: "Premik baz podjetja: (n) name..." per company, and its cancel
    // puts back what moved. The names by number.
    TSplash* splash = nullptr;
    QMap<int, QString> names;
    WebDatabaseSettings web;   // its locations follow the move when usable
    // Adding: the companies join the hidden folder of another installation, whose
    // programs folder gets their other files (in its numbered folders) and whose
    // register their rows; this installation's register (firme_connection, open) and
    // its settings keep no DBPATH.
    bool adding = false;
    QString programs_folder;
    QString firme_connection;
};

struct HiddenMoveResult {
    bool ok = false;
    QString error;         // why nothing was moved
    bool tested = false;   // the hidden folder took a test file (the program ends then)
    int companies = 0;
    int databases = 0;
    int other_files = 0;  // adding: files moved into the other installation's company folders
    int web_rows = -1;  // locations corrected in the web database; -1 without one, -2 unreachable
};

// The [PARAMS] DBPATH value of the hidden folder whose companies database the server now
// sees at firme_location's folder (derived): without a server the folder itself, on a
// Linux server that location, on a Windows server this computer's data server name + ":"
// + the folder in its separators; a Firebird 5 server is reached on port 3055.
QString hidden_folder_dbpath(const QString& derived, const QString& hidden_folder);

// Why the move cannot run on this installation (the server facts of current_company()
// refreshed); empty when it can.
QString hidden_move_refusal(const QList<int>& companies);

// Why the entries of the dialog do not fit the hidden folder (adding, or not, as the folder
// asks, with a programs folder other than the data folder); empty when they do.
QString adding_entry_error(const QString& hidden_folder, bool adding, const QString& programs_folder);

// The move itself; the checks of the folder included. On a failure nothing has moved.
HiddenMoveResult move_databases_to_hidden_folder(const HiddenMoveRequest& request);

// "Premik podatkovnih baz v skrito mapo je zaključen. ..."
QString hidden_move_summary(const HiddenMoveResult& result);

// The data menu's command; the program ends after a run that reached the hidden folder.
void move_databases_to_hidden_folder_command(Tform_zeti_v2& form);

}  // namespace zeter
