#pragma once
// The working folder of the suite's programs: where they keep what they make for a
// company apart from its databases. Checking the administrator's entries and moving a
// company's files from its company folder into its working subfolder.

#include <QString>

namespace zeter {

struct WorkingFolderInput {
    QString folder;
    bool move_files = false;
    int from = 0;
    int to = 0;
    QString password;
    bool clear = false;  // "F7 Brisanje mape"
};

enum class WorkingFolderField { None, Folder, To, Password };

struct WorkingFolderCheck {
    QString error;  // empty: accepted
    WorkingFolderField field = WorkingFolderField::None;
};

// The checks of the dialog in their order; the folder gets a trailing "/" first. The
// program folder is current_company().exe_dir; "the same drive" is the same file system.
// The folder must be there and take new files.
WorkingFolderCheck check_working_folder_input(WorkingFolderInput& input);

// The names of a company's safety archives in its folder ("mq_07_d3.zip", the monthly
// and weekly ones, "podw.zip"): the archive writes and the restore reads them there.
bool is_safety_archive_name(const QString& file_name);

// Moves every file of the company folder (exe_dir + number) except databases (.FDB,
// .GDB) and safety archives into working folder + number, creating it; subfolders stay,
// and a file that cannot be moved (or whose name is taken there) stays where it is.
// Returns the number of files moved; -1 when the working subfolder cannot be created
// (after the warning).
int move_company_files_to_working_folder(int company, const QString& working_folder);

}  // namespace zeter
