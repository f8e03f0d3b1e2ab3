#pragma once
// The activity log of the companies database, LOGDAT_ARHIV: one row per administration
// task (deleting a company, service mode, archives) with who did it, where and when.

#include <QString>

namespace zeter {

// Appends a row for the company (0: none) on the named connection. False (shown) when
// the insert fails.
bool write_archive_log(const QString& connection_name, int company, const QString& task, const QString& text);

}  // namespace zeter
