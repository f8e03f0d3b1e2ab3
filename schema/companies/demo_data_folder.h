#pragma once
// A demo data folder to try the program on: merko.ini, the companies database with two
// demo companies, the shared database and each company's data database, all made from
// the table definitions. What is already there is kept.

#include <QString>
#include <QStringList>

namespace zeter {

struct DemoDataResult {
    bool ok = false;
    QString error;        // why it failed; empty when ok
    QStringList created;  // files and company rows made by this run
};

// The company state points at the folder for the run (installation folder, folder layout).
DemoDataResult make_demo_data_folder(const QString& folder);

}  // namespace zeter
