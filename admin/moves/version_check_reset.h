#pragma once
// The company databases in which a program has left its version check on
// (PARAM PREVERJAM_VERZIJO = '1', as after an interrupted upgrade): listed, and the
// chosen ones switched off, with the count of rows changed and the databases that could
// not be opened told.

#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

class Tform_zeti_v2;

namespace memdata {
class MemDataset;
}

struct VersionCheckEntry {
    int company = 0;
    QString company_name;
    QString program;
    QString version;  // VERZIJA_PROGRAMA of the program; empty when it has none
    bool reset = false;
};

struct VersionCheckScan {
    std::vector<VersionCheckEntry> entries;
    QStringList not_opened;  // "(n) name: reason"
};

// Over the companies (SIFRA, NAZIV) with a name.
VersionCheckScan scan_version_checks(memdata::MemDataset& companies);

struct VersionResetResult {
    int rows = 0;
    QStringList not_opened;
};

// PREVERJAM_VERZIJO = '0' for the program of every entry marked reset.
VersionResetResult reset_version_checks(const std::vector<VersionCheckEntry>& entries);

// The check box's caption of an entry.
QString version_reset_caption(const VersionCheckEntry& entry);

// The data menu's command "Baze v nadgradnji/preverjanju verzije".
void databases_in_upgrade_command(Tform_zeti_v2& form);

}  // namespace zeter
