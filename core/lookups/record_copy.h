#pragma once
// Moving values between datasets: copying the current record into another dataset by
// field name, clearing the data fields of the record being edited, appending a cleared
// record; and two small value helpers.

#include <QVariant>

#include <memory>

namespace zeter::db {
class Connection;
class Dataset;
}  // namespace zeter::db

namespace zeter {

// Copies the source's current record into the target's edited record, by field name.
// post_pending first posts an edit the target has pending; a target not in edit or
// insert state gets a new cleared record. AUTO_ID is copied only with copy_auto_id,
// Null values only with copy_null; same_type skips fields whose types differ.
// post_after posts the target. A missing or closed dataset is reported and nothing copied.
// The target is any dataset that can be written: a memory dataset or a live query.
void copy_record(db::Dataset* source, db::Dataset* target, bool post_pending = false, bool post_after = false,
                 bool copy_auto_id = false, bool copy_null = false, bool same_type = false);

// Every text field of the record being edited gets the empty text, every integer,
// boolean and float field 0; dates, blobs and numerics are left. A dataset in browse
// state is put into edit state first (when it has a record).
void clear_record_fields(db::Dataset& dataset);

// A new record, cleared; the dataset is left in insert state.
void append_empty_record(db::Dataset& dataset);

// The number when it is above 0, else Null.
QVariant positive_or_null(double number);

// Closes and frees the connection; the variable is empty afterwards.
void close_connection(std::unique_ptr<db::Connection>& connection);

}  // namespace zeter
