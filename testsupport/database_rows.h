#pragma once
// Every row of every table of a database file, as text, for comparing two databases
// (a source and its restored backup, two runs of a maker).

#include <QMap>
#include <QString>
#include <QStringList>

namespace zeter::test {

// Table name -> its rows, one line each (values joined by "|", NULL as "<null>", binary
// values in hex), sorted. Opened embedded as SYSDBA; throws db::DbException when it does
// not open.
QMap<QString, QStringList> database_rows(const QString& path);

}  // namespace zeter::test
