#pragma once
// What a ZIP file holds, as a test reads it back with libzip itself.

#include <QString>
#include <QStringList>

namespace zeter::test {

// The entries' names, sorted, each entry read to its end; "(damaged)" for an entry that
// does not read whole; none when the archive does not open.
QStringList zip_names(const QString& path);

}  // namespace zeter::test
