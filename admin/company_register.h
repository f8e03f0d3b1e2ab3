#pragma once
// The company register behind the main form: the PARAMS settings of merko.ini, the
// memory table of companies (mtFirme) and its loading from the companies database's
// ZAVIZ or from the PODJETJA section of merko.ini.

#include <QString>
#include <QStringList>

namespace zeter {

// The highest company number of the register.
inline constexpr int kLastCompany = 5000;

namespace memdata {
class MemDataset;
}

namespace db {
class Connection;
}

// The lowest and the highest company number (above 0) of the register; 0 and 0 when empty.
struct CompanyRange {
    int first = 0;
    int last = 0;
};
CompanyRange register_company_range(const memdata::MemDataset& companies);

struct RegisterSettings {
    QString driver;
    QString ip;
    QString map;
    QString dbpath;
    QString dbpath2;
    QString linux_dir;
};

// Reads section PARAMS of the settings file into current_company (driver, exe_dir :=
// installation_folder, dbExt, DBPath, ServerPath, ShareDBPath, DBPath2). Keys with a
// default that are missing are written with it. Throws IniFileError when the file
// cannot be read or written.
RegisterSettings read_ini_settings(const QString& ini_file);

// The fields of mtFirme with their captions, and its index IdxSifra on SIFRA; opened.
void define_company_table(memdata::MemDataset& companies);

// The keys of PODJETJA in file order, each number from 1 to 5000 a row; every other key
// gives its error text in errors and is skipped. Returns the number of rows added.
int load_companies_from_ini(const QString& ini_file, memdata::MemDataset& companies, QStringList* errors);

// Refills the table from ZAVIZ (numbers 1 to 5000, by number). False when the query fails.
bool load_companies_from_zaviz(const QString& connection_name, memdata::MemDataset& companies);

}  // namespace zeter
