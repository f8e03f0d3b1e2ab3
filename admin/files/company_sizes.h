#pragma once
// How much disk space a company takes: its databases of the current and past years, its
// ZIP archives, its subfolders and its other files, from the company folder and, in the
// hidden-data-folder layout, from the server. Links are never followed, and an entry
// that cannot be read counts nothing and stops nothing.

#include <QString>

namespace zeter {

struct DatabaseSizes {
    double data = 0;              // data databases of the current year
    double attachments = 0;       // attachments and documents databases of the current year
    double zip = 0;               // ZIP archives
    double past_data = 0;         // data databases of past years
    double past_attachments = 0;  // attachments databases of past years
    double subfolders = 0;        // everything in the company folder's subfolders
    double other = 0;             // all other files
    double total = 0;             // the sum of the seven
};

// Bytes of every file of the folder, of its subfolders too when asked; links count
// nothing and are not followed.
double folder_size(const QString& folder, bool with_subfolders = true);

// The size of a database as its server reports it (MON$DATABASE pages × page size);
// 0 when it cannot be told.
double database_size_on_server(const QString& file_name, int company);

// The company folder is data_folder + number. server_folder: in the hidden-data-folder
// layout a folder of the server's files to read instead of asking the server (empty: ask
// the server). unit above 0 divides each value and rounds it to two decimals.
DatabaseSizes company_database_sizes(const QString& data_folder, int company, const QString& server_folder,
                                     double unit);

}  // namespace zeter
