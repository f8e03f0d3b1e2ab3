#pragma once
// What a live query asks of the layer that writes its rows: the query keeps the edit
// buffer and the states, the writer builds and runs the statements (the SQL executor
// provides it, so every write follows the executor's rules).

#include "core/db/dataset.h"

#include <QString>

namespace zeter::db {

class Query;

struct RowWrite {
    enum class Kind { Insert, Update, Delete };
    Kind kind = Kind::Update;
    const Row* before = nullptr;             // update, delete: the row as it was read
    Row* row = nullptr;                      // insert, update: the new values; after success
                                             // the row as the database holds it
    const std::vector<bool>* changed = nullptr;  // fields given a value in this edit
};

class RowWriter {
public:
    virtual ~RowWriter();
    // Fills in the query's update table and key fields where it has none; false with
    // the reason when the query cannot be written.
    virtual bool prepare_target(Query& query, QString* error) = 0;
    virtual bool write(Query& query, RowWrite& write, QString* error) = 0;
    // Reads the row with the key of `row` again into it; false when it is gone or the
    // read failed.
    virtual bool reread(Query& query, Row& row, QString* error) = 0;
};

}  // namespace zeter::db
