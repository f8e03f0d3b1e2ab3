#pragma once
// Extraction of files from a ZIP archive (deflate or stored; PKWARE or AES passwords).

#include <QString>
#include <QStringList>

namespace zeter {

// Extracts every entry whose file name matches the mask into the target folder (the
// current folder when empty); with restore_paths the stored folders are recreated under
// it, otherwise only bare names are written. Returns "OK" or the reason of the failure.
// Entries that would leave the target (absolute paths, drive letters, "..") or are links
// refuse the whole extraction before anything is written; their names go to `refused`.
// Every member is read whole (CRC checked) into a private folder inside the target before
// any is moved into place; on any failure the target is left as it was. Folders of the
// target that are links are refused, and an existing file or link of a member's name is
// replaced, never written through.
QString unzip_files(const QString& file_mask, const QString& archive_name, const QString& target_folder = {},
                    bool restore_paths = false, const QString& password = {}, QStringList* refused = nullptr);

// Removes the private folders (".unzip-*") of this user's that killed extractions left in
// folder, with everything in them, through descriptors (leftover_trees.h); a link, another
// user's folder or anything else of the folder stays. Only while no extraction into
// that folder can be at work (the caller holds its lock). The number removed.
int remove_unzip_leftovers(const QString& folder);

}  // namespace zeter
