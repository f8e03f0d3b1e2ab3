#pragma once
// File names and folders of a company's databases. Two layouts exist:
//  - folder layout (DBPath empty): a folder per company number, files merko.<ext>,
//    merko_priloge.<ext>, merko_dokumenti.<ext>; a past year as 2023_merko.fdb;
//  - data-folder layout (DBPath set): every file in DBPath, upper case,
//    V0005_PODATKI.FDB, V0005_PRILOGE.FDB, V0005_DOKUMENTI.FDB; a past year as
//    V0005_2023_PODATKI.FDB, possibly in the second folder DBPath2.
// The extension is dbExt of current_company ("fdb" when empty, and then kept so).
// Company 0 means the selected company.

#include <QString>

namespace zeter {

// Sets the extension (upper case when the replaced one was; appended when the name has
// none) and, in the data-folder layout, upper-cases the name. A year of 0 or more then
// inserts the year (the given one, else podatki_leto when above 0) into data and
// attachments names that do not carry it yet.
void normalize_database_file_name(QString& name, int year, int company = 0);
QString database_file_name(const QString& name, int year, int company = 0);

// With a folder of another installation (holding a merko.ini), its DBPath and DBEXT rule.
QString company_database_path(int year, int company = 0, const QString& folder = {});
// Company 0: podjetje_priloge, or the selected one when that is below 1.
QString attachments_database_path(int year, int company = 0);
QString documents_database_path(int company = 0);

// The folder of a company's databases as the server sees it, with a trailing separator.
// Company below 1: no company folder.
QString database_folder(int company = 0, const QString& folder = {});

// Moves a company database path between DBPath and DBPath2 by the past-year list.
QString past_year_path(const QString& path, int year = 0);

}  // namespace zeter
