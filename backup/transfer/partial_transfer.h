#pragma once
// The partial transfer: chosen companies leave this installation's data folder for the
// data folder of another installation, with their folder, their databases and their
// ZAVIZ row. A company goes only when nobody uses its databases and the target has no
// company of its number; its files are moved with verify, its row is written at the
// target with every column both registers share (GUID too), and only then does it
// leave the own register. Any failure on the way moves its files back. A target without
// a shared database gets one by backup and restore; one without merko.ini gets the
// own file's database settings. With the databases in a hidden data folder (DBPath)
// both sides' hidden folders take part: the company's V0005_* files move between them.

#include <QString>

namespace zeter {

class TSplash;

namespace memdata {
class MemDataset;
}

struct PartialTransferFolders {
    QString StartMapa;    // the own data folder
    QString PrenosMapa;   // the target folder
    QString ShareDbPath;  // the own hidden data folder (target_data_folder); empty when the databases are in company folders
    QString BazaFirmeCN;  // the connection of the own companies database
    QString BazaFirmeDB;  // its database path
};

// The form's table mt: Prenos, ZapStev, Podjetje, Direktorij, Podatki, Podmape,
// Ostalo, Skupaj; defined and opened empty.
void define_transfer_table(memdata::MemDataset& mt);

// One row per company (SIFRA, NAZIV of companies) with a name, with its sizes in MB.
void fill_transfer_table(memdata::MemDataset& mt, memdata::MemDataset& companies, const QString& data_folder,
                         const QString& server_folder, TSplash* splash);

// "----" for nothing, else the amount with two decimals ("1.234,50").
QString format_megabytes(double megabytes);

struct PartialTransferOutcome {
    bool ran = false;          // the checks passed and the run was confirmed
    bool interrupted = false;  // cancelled between companies
    int moved = 0;             // PrenosPodj
    double moved_mb = 0;
};

// The warning when a hidden data folder cannot be found (no ShareDbPath).
QString hidden_folder_transfer_warning();

// The run over the selected rows of mt (actPrenosExecute): checks, the question, the
// target prepared, each company moved, the closing message. Moved rows lose their mark.
PartialTransferOutcome run_partial_transfer(const PartialTransferFolders& folders, memdata::MemDataset& mt);

}  // namespace zeter
