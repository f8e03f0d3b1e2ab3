#pragma once
// The server and on-disk structure lines that the administration dialogs show at their
// top: the server's version, then the structure of each database that was read.

#include <QString>

namespace zeter {

namespace paramdialog {
class TForm_ekran;
}

// "Verzija podatkovnega strežnika: " + the upper-cased version name; with a code above
// 0 the structure of the companies database (current_company's server information), of
// the shared database (read from companies_database with skupna.fdb for firme.fdb, left
// out when nothing is read) and of the three given ones (each unless empty or "0.0").
void add_database_version_lines(paramdialog::TForm_ekran& dialog, int version_code, const QString& data_structure,
                                const QString& attachments_structure, const QString& documents_structure,
                                bool blank_line_at_end, const QString& companies_database);

}  // namespace zeter
