#pragma once
// The globals of the program entry and the main form's module: the data folder, the
// LOCALSTART= folder, the version label of the help text and the command line.

#include <QString>
#include <QStringList>

namespace zeter {

struct ProgramGlobals {
    // The data folder: merko.ini, the companies database and one folder per company;
    // with a trailing "/".
    QString installation_folder;
    QString local_start_folder;  // from LOCALSTART=, with a trailing "/"; else empty
    QString version_label;
    QStringList arguments;  // the command line without the program
    // The folder of the running program with a trailing "/": the files left there for the
    // next start, the check file and the backup copies' definitions; empty: the
    // executable's own.
    QString program_folder;
};

ProgramGlobals& program_globals();

QString& installation_folder();
// The program's folder: the globals' one, else the default set below, else the
// executable's own.
QString program_folder();
// The program folder where the globals name none; empty: the executable's own. Test
// programs give each test one of its own.
void set_default_program_folder(const QString& folder);

}  // namespace zeter
