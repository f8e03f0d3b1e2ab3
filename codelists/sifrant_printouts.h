#pragma once
// The browse form's printout of a code list by its table definition and the statistics of
// its table.

#include <QString>

#include <optional>

namespace zeter {

// "Izpis šifranta  " + table: the fields of the table's definition (without
// auto-increment fields) ordered by one of them, the checked ones as columns.
void default_code_list_printout(const QString& table, const QString& connection, const QString& saved_settings);

struct TableStatistics {
    QString table_name;       // without schema
    int record_count = 0;
    QString index_name;       // of the index in use, without schema; empty when none
    QString index_field_names;
    int index_field_count = 0;
    int all_codes = 0, used_codes = 0, unused_codes = 0;
    double unused_percent = 0;
};

// The values of the statistics; the used codes by the code field given. The temporary
// table of the used codes is dropped whatever happens.
TableStatistics table_statistics(const QString& table, const QString& code_field, const QString& index_fields,
                                 const QString& connection);
// The dialog "Statistika tabele" with the values.
void show_table_statistics(const TableStatistics& s);

}  // namespace zeter
