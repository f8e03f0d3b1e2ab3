#pragma once
// A whole table opened as a dataset, in the order of one of its indexes, with the
// index definitions read from the server; the index's fields are its update key.

#include "core/db/query.h"

#include <QStringList>

#include <vector>

namespace zeter {

struct IndexDefinition {
    QString name;
    QStringList fields;
    bool unique = false;
    bool primary = false;
    bool descending = false;
};

// The table's indexes in the order of their names; empty when there are none or the
// connection cannot be read.
std::vector<IndexDefinition> read_index_definitions(const QString& connection_name, const QString& table);

class TableDataset : public db::Query {
public:
    QString table_name;
    QString filter;  // an SQL condition
    std::vector<IndexDefinition> indexes;
    QString index_field_names;  // "A;B" of the index in use

    // Reads the indexes when there are none, picks table + "0" or the first one, opens.
    void open_table();  // throws DbException
};

}  // namespace zeter
