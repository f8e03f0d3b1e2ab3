#pragma once
// "Velikost datotek": the disk space of every company of the register in megabytes, by
// kind of file, with each company's share of the whole, listed in a window.

class QWidget;

namespace zeter {

class ListWindow;

namespace db {
class Dataset;
}
namespace memdata {
class MemDataset;
}

// Fills the table (ZapSt, Podjetje, Direktorij, Merko, Priloge, Zip, OldMerko, OldPriloge,
// SubDirs, Ostalo, Skupaj, Delez) for the companies (SIFRA, NAZIV) that have a name, in
// number order, with a progress window.
void collect_file_sizes(const db::Dataset& companies, memdata::MemDataset& table);

// Collects and shows the window (handed back through shown); returns the number of rows.
int report_file_sizes(const db::Dataset& companies, QWidget* parent, ListWindow** shown = nullptr);

}  // namespace zeter
