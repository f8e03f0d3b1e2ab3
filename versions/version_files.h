#pragma once
// Names of the files a version change handles: the archives of the version list and the
// program files of the installation folder.

#include <QString>

namespace zeter::versions {

// A file of the folder by its name in any case, as the folder spells it; empty when absent.
QString find_file_any_case(const QString& folder, const QString& name);
// An archive name of the version list that may be used: a plain "*.zip" name, with no
// folder part, no "..", and no control characters.
bool valid_archive_name(const QString& name);

}  // namespace zeter::versions
