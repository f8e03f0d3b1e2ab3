#pragma once
// Writing the working copy of the register back: into ZAVIZ of the companies database
// in one transaction (with the log rows of the added companies), and into section
// PODJETJA of merko.ini when the run keeps the list there.

#include <QString>

namespace zeter {

class TSplash;

namespace memdata {
class MemDataset;
}

struct RegisterSaveRequest {
    QString connection_name;  // the companies database
    bool to_database = false;  // the companies database and its ZAVIZ are usable
    bool to_ini = false;       // "INI" first argument, or no usable companies database
    QString ini_file;
    QString data_folder;       // company folders are made here, with a trailing separator
};

// Rows with an empty name are skipped; a company without its folder gets one. False
// with the reason in error when ZAVIZ (nothing of it is then stored) or the settings
// file could not be written; the working copy is left as it was in every case.
bool save_company_register(memdata::MemDataset& companies, const RegisterSaveRequest& request, TSplash* splash,
                           QString* error);

// Whether the INI file has the section (its name without regard to case).
bool ini_has_section(const QString& ini_file, const QString& section);

}  // namespace zeter
