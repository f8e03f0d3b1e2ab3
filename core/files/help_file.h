#pragma once
// The help file written out of the program's resources into the program folder.

#include <QString>

namespace zeter {

// With a resource name: the resource ":/<name>" is written to exe_dir + file_name;
// without one, the resource ":/HELP" to exe_dir + file_name + ".chm". The old file is
// replaced only by a complete new one; a missing resource or a write error changes
// nothing and is not reported.
void extract_help_file(const QString& file_name, const QString& resource_name = {});

}  // namespace zeter
