#pragma once
// The DDL isql-fb extracts from a database (-x), with runs of white space made one
// blank, so tests compare the server's own view of the schema.

#include <QString>

namespace zeter::test {

QString extract_metadata(const QString& database_path);

}  // namespace zeter::test
