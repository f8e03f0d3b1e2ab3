#pragma once
// Temporary files and folders of the program, all inside its private temporary folder
// (mode 0700, see private_temp.h).

#include <QString>

namespace zeter {

// The private temporary folder with a trailing "/"; empty when it cannot be made private.
QString temp_folder();
// A new empty file "MQ_XXXXXX.tmp" (mode 0600); empty text when it cannot be created.
// long_names has no meaning on this system (paths have one form).
QString temp_file_name(bool long_names = false);
// A new empty folder "MQ_XXXXXX" (mode 0700), without trailing "/"; empty on failure.
QString create_temp_folder(bool long_names = false);

}  // namespace zeter
