#pragma once
// The global table-definitions object, as far as the core library reads it: the default
// connection name of every SQL routine, the program name and the server kind. The schema
// library fills in the table definitions themselves.

#include <QString>

namespace zeter {

struct TDatoteke {
    QString ime_programa;  // program name: LOGDAT rows, the program's INI file, settings keys
    QString ime_baze;      // default connection name
    QChar driver = QChar('I');
    virtual ~TDatoteke() = default;
};

// None until the main form creates it (program "ZAVIZ", database "MERKO_FIRME").
TDatoteke* table_definitions();
void set_table_definitions(TDatoteke* defs);  // not owned; nullptr clears

// The connection an empty connection name stands for.
QString default_connection_name();

}  // namespace zeter
