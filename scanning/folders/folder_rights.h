#pragma once
// A user's rights to scan folders and program folders, and the code lists that restrict
// the document queries.

#include "scanning/folders/folder_buffer.h"

#include <QString>

namespace zeter::scanning {

// The rights text normalised: upper case, "+" around and between the items.
QString normalise_folder_rights(const QString& rights);
// Sets Pravice by the rights text (all_allowed: every entry below the root); with
// compact the entries the user may not see are dropped and orphans move up.
void apply_folder_rights(const QString& rights, RecSkenBufMape& buffer, bool all_allowed, bool compact);

// The user sees every folder: nobody signed in (user id -1) or "+P" in the menu rights.
bool user_has_all_folder_rights();
bool scan_folders_restricted();
bool program_folders_restricted();
// "0,3,5": the scan folders the user may see ("0" without folders).
QString allowed_scan_folder_codes(const QString& program = {});
// The program folder codes of the program the user may see ("0" when none); empty
// without entries or with all rights.
QString allowed_program_folder_codes(const QString& program = {});

}  // namespace zeter::scanning
