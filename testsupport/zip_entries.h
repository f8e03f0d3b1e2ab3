#pragma once
// What a ZIP file holds, as a test reads it back with libzip itself.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zeter::test {

// The entries' names, sorted, each entry read to its end; "(damaged)" for an entry that
// does not read whole; none when the archive does not open.
QStringList zip_names(const QString& path);
// One entry's bytes; empty when the archive or the entry does not open.
QByteArray zip_entry(const QString& path, const QString& name);

}  // namespace zeter::test
