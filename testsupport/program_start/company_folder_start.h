#pragma once
// The program as a test starts it in a company data folder (merko.ini, the companies
// database and a folder per company): the globals the program's entry sets.

#include <QString>

namespace zeter::test {

struct CompanyFolderStart {
    QString program;              // the program's name and settings key ("ZETER"); empty: as reset
    bool working_folder = false;  // the process works in the folder (its traces go there)
    QString program_folder;       // where the program writes beside itself (kopija.xml); empty: as it finds it
};

// The company state reset; the installation folder and the program's folder are `folder`
// (ending in '/'), what it writes beside itself goes to `how.program_folder` when given; no
// command line. False when the working folder did not move.
bool start_in_company_folder(const QString& folder, const CompanyFolderStart& how = {});

}  // namespace zeter::test
