#pragma once
// Making backup copy n: the files of every item of the copy (its folder and, with
// "DA", the folder's direct subfolders, chosen by the item's masks) packed into one ZIP
// archive. The archive is built under another name (in the temporary folder when the
// copy asks for it), read back, and only then put in the place of the old one.

#include "backup/copies/copy_definitions.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

struct ZipEntry;

// The masks of a stored list, each ";"-ended piece one mask; text after the last ";"
// is not a mask.
QStringList split_masks(const QString& masks);

// The list with the folder and "/" put before each mask, each ended by ";".
QString mask_list_for_folder(const QString& folder, const QString& masks);

// Adds the ordinary files (no folders, no hidden files) that an included mask names
// and no excluded mask does (both lists absolute, from mask_list_for_folder), named by
// their full path without the leading "/"; an entry of the same name is replaced.
// Files listed in skip (the archives themselves) are never added.
void zip_add_files(const QString& included, const QString& excluded, std::vector<ZipEntry>& entries,
                   const QStringList& skip = {});

struct BackupCopyResult {
    bool ok = false;
    QString archive;  // the copy's archive
    int files = 0;    // files packed
    QString error;    // why it failed (already shown)
    // The folders packed that are not in the data folder in use (a definition of another
    // installation's folder).
    QStringList foreign_folders;
};

// A path of a definition: an absolute one as it stands, a relative one inside the data
// folder (the demo copy is written so, to serve every data folder of one program).
QString copy_definition_path(const QString& path, const QString& data_folder);

// Makes copy n of the list with the progress window "Kopiram..."; a copy without items,
// a missing item folder, a copy that selects no file or an archive that cannot be
// written or put in place is an error box, and the old archive stays as it was.
// Relative paths are taken in data_folder (empty: the data folder in use).
BackupCopyResult make_backup_copy(const rec_kopije& list, int n, const QString& data_folder = {});

// The result line of a copy that was made: where it went, how many files, and the folders
// it packed from outside the data folder in use; its parts separated by line_break (a box
// takes line breaks, a batch run's one log line a blank).
QString backup_copy_result_line(const QString& what, const BackupCopyResult& made,
                                const QString& line_break = QStringLiteral("\r\n"));

}  // namespace zeter
