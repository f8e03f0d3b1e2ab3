#pragma once
// SQL over several datasets: each dataset becomes a table of a private SQLite
// database in memory, named by its alias, and the statement runs there.
//
// - Column types follow the fields; results come back as a MemDataset with typed
//   fields (a direct column keeps its field's type, an expression gets the type of
//   its values: integers, floats, texts, ISO dates and timestamps).
// - Dates, times and timestamps are held as ISO text (2024-03-05, 13:04:05.000,
//   2024-03-05 13:04:05.000), so ORDER BY and SQLite's date functions work. Their
//   columns compare through a collation that also reads the caller's date format:
//   DATUM = '05.03.2024' and DATUM >= '01.03.2024 12:00' work as written. A literal
//   #05.03.2024# is turned into ISO text before the statement runs.
// - Texts compare and sort in the Slovenian alphabet (compare_text); upper() and
//   lower() know every letter (č -> Č). LIKE ignores case of ASCII letters only.
// - include_all: every inner join runs as a LEFT JOIN (rows of the left side without
//   a match stay, with NULLs on the right).
// - execute() runs one INSERT, UPDATE or DELETE; the table it changes must belong to
//   a MemDataset, into which the change is written back (all or nothing, with the
//   dataset's own checks: types, text lengths, required fields, unique indexes).
//   The statement sees the visible rows of a filtered dataset; the hidden ones stay.
// - Values reach SQLite only as bound parameters. Aliases must be plain SQL names.
//   Only one statement per call; no ATTACH, PRAGMA or schema changes. The caller's
//   values go as positional parameters ("?", in order), their count must match.
// - A query over memory datasets keeps their copied tables for the next query over the
//   same datasets under the same aliases, while each is unchanged (MemDataset::identity()
//   and change_count()); any change copies them afresh, and a destroyed dataset's tables
//   are dropped. A few such databases are kept, within 64 MiB; execute() never uses them.
// - A query copies only the fields its text names (every one when it has a *, a NATURAL
//   JOIN or reads the schema table); a kept table serves the queries that name no others.
// - A query over one dataset alone (one FROM, no join or WITH) reads its rows in place
//   through a virtual table with the same columns and collations; when it reads a value
//   that would change under its column's type rule it runs again on copied rows, as every
//   change statement does. An ORDER BY of its columns alone (no grouping) is given by
//   reading the rows in that order, sorted as SQLite's sorter sorts the copy (stable, in
//   the columns' collations); the order is kept with the table.
// Failures return false with the error text (SQLite's message and the statement).

#include "core/memdata/mem_dataset.h"

#include <QStringList>

#include <vector>

namespace zeter::memdata {

struct SqlOptions {
    bool include_all = false;
    QString date_format = QStringLiteral("dd.MM.yyyy");  // of literals in the statement
};

class SqlOverDatasets {
public:
    SqlOverDatasets();
    ~SqlOverDatasets();
    SqlOverDatasets(const SqlOverDatasets&) = delete;
    SqlOverDatasets& operator=(const SqlOverDatasets&) = delete;

    // Not owned; must live until open() or execute() returns. An empty alias is the
    // name() of a MemDataset.
    void add_dataset(db::Dataset& dataset, const QString& alias = {});
    // The dataset and alias lists of the callers: no aliases = every dataset by its
    // name; otherwise one alias per dataset ("Neujemanje števila DataSet-ov in
    // Alias-ov" when the counts differ, and nothing is registered).
    bool set_datasets(const std::vector<db::Dataset*>& datasets, const QStringList& aliases);
    void clear_datasets();

    SqlOptions& options() { return options_; }
    void set_include_all(bool on) { options_.include_all = on; }
    void set_date_format(const QString& format) { options_.date_format = format; }

    // Runs a query into `result` (closed, fields replaced). On failure `result` is
    // left closed and without fields.
    bool open(const QString& sql, MemDataset& result, const QVariantList& params = {});
    // Runs INSERT, UPDATE or DELETE and writes the change back.
    bool execute(const QString& sql, const QVariantList& params = {});
    int rows_affected() const { return rows_affected_; }

    const QString& error() const { return error_; }                  // message, line break, statement
    const QString& error_message() const { return error_message_; }  // the message alone

private:
    struct Input {
        db::Dataset* dataset;
        QString alias;
    };
    bool run(const QString& sql, MemDataset* result, const QVariantList& params);
    // in_place_allowed: a query over one dataset may read it in place (see above).
    bool run_statement(const QString& sql, MemDataset* result, const QVariantList& params, bool in_place_allowed);
    bool fail(const QString& message, const QString& sql);

    std::vector<Input> inputs_;
    SqlOptions options_;
    QString error_;
    QString error_message_;
    int rows_affected_ = 0;
    bool in_place_refused_ = false;  // the last run_statement() met a value only the copy can give
};

}  // namespace zeter::memdata
