#pragma once
// The modes of the batch reindex, archive and restore over a range of companies, and the
// choices of one run as its dialog gives them.

#include <QString>

#include <vector>

namespace zeter {

enum class BatchMode : int {
    ReindexCompany = 0,
    RenameByRestore = 1,
    ArchiveRestoreSysdba = 2,
    ReindexAll = 3,
    ArchiveOldServer = 11,
    RestoreNewServer = 12,
    ArchiveRestoreNewServer = 13,
    ArchiveAlone = 21,
    RestoreAlone = 22,
    RestoreFb50 = 32,
};

// What a mode does with each database.
enum class CycleKind { Reindex, Archive, Restore, ArchiveRestore };
CycleKind cycle_kind(BatchMode mode);

struct BatchChoices {
    BatchMode mode = BatchMode::ReindexCompany;
    bool data = true;          // V
    bool attachments = true;   // P
    bool documents = false;    // D
    bool current_year = true;
    bool past_years = false;
    bool companies_db = false; // F
    bool shared_db = false;    // S
    bool zip = false;
    bool fix_charset = false;
    bool errors_on_screen = true;
    bool clear_log = false;
    bool embedded = false;
    int from = 0;
    int to = 0;
    QString sysdba_password;
    int past_year = 0;         // mode 2: the one past year, 0 none
    // Mode 0: the past years ticked in the dialog (the current year is current_year).
    std::vector<int> chosen_years;
    bool year_boxes = false;   // mode 0 offered the year boxes
    int version_code = 0;      // the run's server version code (10 ... 50, 0 unknown)
    QString alone_file;        // modes 21, 22: the ZIP file chosen
};

// "NapakeRdx.txt" (modes 0 and 2) or "NapakeArhRes.txt".
QString batch_log_name(BatchMode mode);
// "Arhiviranje ", "Restavriranje ", "Arhiv-Restore " or "Reindeks ".
QString batch_action_word(BatchMode mode);

}  // namespace zeter
