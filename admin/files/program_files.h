#pragma once
// File helpers of the main form around archives and program versions: unzipping an
// archive with a failure count, copying one program file with progress, the list of
// program files the version-copy dialog found, and the embedded Firebird 2.5 files.

#include <QString>

#include <vector>

namespace zeter {

// Extracts the files matching mask from source_folder + zip_name into target_folder
// (stored folders recreated with options.restore_paths). The archive is checked whole before
// anything is written: entries that would leave the target are refused, each counted,
// and any other failure counts one; each failure is warned about. failures (when given)
// receives the count. True when nothing failed.
struct UnzipOptions {
    bool show_progress = false;
    bool restore_paths = false;  // the stored folders recreated under the target
};
bool unzip_archive(const QString& source_folder, const QString& target_folder, const QString& zip_name,
                   const QString& mask, const UnzipOptions& options, int* failures = nullptr);

// Copies one file between folders in blocks with a progress window. The copy replaces
// the target only once it is complete, so a failure (a full disk) leaves the old version
// as it was. True when the file was copied.
bool copy_program_file(const QString& source_folder, const QString& target_folder, const QString& file_name);

struct VersionFileEntry {
    QString file_name;
    QString folder;
    QString title;
};

// Adds a found program file to that program's list and clears the caller's chosen flag.
void add_version_file_entry(bool& chosen, const QString& file_name, const QString& folder, const QString& title,
                            std::vector<VersionFileEntry>& list);

// The engine that reads databases of the older on-disk structures (Firebird 1.0 to 2.5):
// on this system the old server's tools of the setting "MapaOrodij_2_5" of section
// "Firebird" (the embedded Windows engine is neither fetched nor run). True when its gbak
// is there; else false with the reason in why_not (nothing is shown). check_first is
// kept for the callers: nothing is fetched either way.
bool ensure_firebird_embedded(bool check_first, QString* why_not = nullptr);

}  // namespace zeter
