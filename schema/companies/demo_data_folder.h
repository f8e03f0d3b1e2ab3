#pragma once
// A demo data folder to try the program on: merko.ini, the companies database with two
// demo companies, the shared database and each company's data database, all made from
// the table definitions. With the company data the companies' databases hold the tables
// the program reads and the suite's business tables with their demo rows; company 1 also
// has its attachments and documents databases and a past year, and a backup copy
// definition goes beside the program.
//
// Every database is built under a temporary name beside its final one and renamed when
// complete, so a failed or killed run leaves no half-made database under a final name,
// and the next run makes what is missing. What is already there is kept: the databases of
// a folder of an earlier make get the tables, columns and demo rows they lack (a table's
// rows only where it has none, the activity log's by task), once.

#include <QString>
#include <QStringList>

namespace zeter {

struct DemoDataOptions {
    // The companies' databases with their tables and rows; without it each company gets
    // an empty data database (for callers that make their own tables).
    bool company_data = false;
    // The register's users with their rights in both shared-password schemes (for trying
    // the administrations); without them the first switching on gathers the companies'.
    bool register_users = false;
    // Settings of the store in use, for the demo folder's own settings file only: the
    // default cipher key (a fresh random one where it has none), so that the mail settings
    // form can store a password, and mail settings at a loopback port where no server
    // runs (where there are none).
    bool demo_settings = false;
    // The folder of the program zeter, where kopija.xml gets its demo copy (copy 1 packs
    // company 1's folder); empty: no copy definition.
    QString program_folder;
};

struct DemoDataResult {
    bool ok = false;
    QString error;        // why it failed; empty when ok
    QStringList created;    // files made by this run
    QStringList completed;  // databases of an earlier demo folder that got tables or rows
};

// The company state points at the folder for the run (installation folder, folder layout).
DemoDataResult make_demo_data_folder(const QString& folder, const DemoDataOptions& options = {});

}  // namespace zeter
