#pragma once
// Opening datasets in one call: a query on a named connection, a query with named
// parameters, a whole table, an empty live query for appending; existence tests of
// tables and fields. They never raise: they return false and report when asked.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zeter::db {
class Dataset;
class Query;
}  // namespace zeter::db

namespace zeter::memdata {
class MemDataset;
}

namespace zeter {

class TableDataset;

struct OdpriQOptions {
    bool live = false;
    QString connection_name;  // empty = the default connection
    bool show_errors = true;
    int rowset_size = 0;      // below 1: all rows; above: on demand, rowsets of at least 50 (live too)
    // Rows read straight through, the passed ones released (db::Query::set_forward_only).
    bool forward_only = false;
    // Above 0: a window of that many rows around the current one (db::Query::set_window_size).
    int window_size = 0;
    bool find_update_target = false;
    QString update_table;
    QString key_fields;
    bool create_params = false;
    // Parameter names and values as odpri_q_param takes them (parameter creation implied).
    QStringList params;
    // Reports and browses over a caller's SQL text: anything but a SELECT is refused before
    // it runs.
    bool select_only = false;
};

// The query is handed back through `query` even when opening fails.
bool odpri_q(const QString& sql, std::unique_ptr<db::Query>& query, const OdpriQOptions& options = {});
// The usual short form: read-only, default connection or the one named, errors shown.
bool odpri_q(const QString& sql, std::unique_ptr<db::Query>& query, const QString& connection_name);

// The table a live query writes when none is given: the first word after the first "FROM ".
QString update_table_of_sql(const QString& sql);
void set_update_target(db::Query& query, const QString& sql, const QString& connection_name,
                       const QString& update_table, const QString& key_fields);

// Items 1, 3, 5 ... of the list are names, 2, 4, 6 ... their values (as text).
bool odpri_q_param(const QString& sql, std::unique_ptr<db::Query>& query, const QStringList& names_and_values,
                   const QString& connection_name = {});

bool odpri_dat(const QString& table, std::unique_ptr<TableDataset>& dataset, const QString& connection_name = {},
               bool show_warning = true, const QString& filter = {}, int company = 0);

bool odpri_datq(const QString& table, std::unique_ptr<db::Query>& query, const QString& connection_name = {},
                const QString& filter = {}, bool find_update_target = false, const QString& key_fields = {});

bool table_exists(const QString& table, const QString& connection_name = {}, int company = 0);
// Throws DbException when the table cannot be opened.
bool field_exists(const QString& field, const QString& table, const QString& connection_name = {}, int company = 0);

// SQL over in-memory datasets, each under its alias (or its own name when no aliases
// are given). On an alias count mismatch nothing is created and `result` is untouched.
bool odpri_qx(const QString& sql, std::unique_ptr<memdata::MemDataset>& result,
              const std::vector<db::Dataset*>& datasets, const QStringList& aliases = {}, bool include_all = false);
// UPDATE, INSERT or DELETE over one of the datasets, which must be an in-memory one.
bool execute_qx(const QString& sql, const std::vector<db::Dataset*>& datasets, const QStringList& aliases = {},
                bool show_errors = true);

// Reopens the query and goes back to the row it was on; false when that failed.
bool refresh_keep_position(db::Query& query);

}  // namespace zeter
