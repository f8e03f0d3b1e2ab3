#pragma once
// The one-record viewer "Pregled enega zapisa v bazi": every field of the first record a
// statement gives, one report line each ("Polje", "Podatek"), ordered, filtered and sent
// to the output the user chooses.

#include <QString>

#include <vector>

namespace zeter {

namespace db {
class Dataset;
}

// How the viewer lists the record's fields.
struct ShowRecordOptions {
    int order = 0;               // 0 field order, 1 by field name, 2 by value
    bool only_with_data = false;
    int decimals = 0;            // of floating-point values, limited to 0..20
    QString name_filter, value_filter;
};

struct ShowRecordLine {
    int position = 0;  // field position from 1
    QString name;      // "NAME ......" to 40 characters
    QString value;     // at most 80 characters
};

// The lines of the dataset's current record, in the chosen order.
std::vector<ShowRecordLine> record_lines(const db::Dataset& record, const ShowRecordOptions& options);

// Asks for the options, opens the statement read-only on the default connection and
// prints its first record; without a record the information "Nisem našel zapisa !!!".
void show_record(const QString& sql);

}  // namespace zeter
