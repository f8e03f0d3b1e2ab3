/*
 * Maps a batch mode to its kind of work, its log file name and its action word; the word follows
 * from the kind, the log name from the mode itself.
 */
#include "backup/batch/batch_mode.h"

namespace zeter {

CycleKind cycle_kind(BatchMode mode) {
    switch (mode) {
    case BatchMode::ArchiveOldServer:
    case BatchMode::ArchiveAlone: return CycleKind::Archive;
    case BatchMode::RestoreNewServer:
    case BatchMode::RestoreAlone:
    case BatchMode::RestoreFb50: return CycleKind::Restore;
    case BatchMode::ArchiveRestoreNewServer: return CycleKind::ArchiveRestore;
    // RenameByRestore and ArchiveRestoreSysdba land here beside the two reindex modes, so code
    // that must tell them apart has to test the mode.
    default: return CycleKind::Reindex;
    }
}

QString batch_log_name(BatchMode mode) {
    return mode == BatchMode::ReindexCompany || mode == BatchMode::ArchiveRestoreSysdba
               ? QStringLiteral("NapakeRdx.txt")
               : QStringLiteral("NapakeArhRes.txt");
}

QString batch_action_word(BatchMode mode) {
    switch (cycle_kind(mode)) {
    case CycleKind::Archive: return QStringLiteral("Arhiviranje ");
    case CycleKind::Restore: return QStringLiteral("Restavriranje ");
    case CycleKind::ArchiveRestore: return QStringLiteral("Arhiv-Restore ");
    default: return QStringLiteral("Reindeks ");
    }
}

}  // namespace zeter
