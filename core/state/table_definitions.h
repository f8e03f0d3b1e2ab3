#pragma once
// The global table-definitions object, as far as the core library reads it: the default
// connection name of every SQL routine, the program name, the server kind, and the
// tables with their fields and keys. The schema library fills in the tables.

#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

// Field type letters: A auto-increment, B boolean, C fixed text, D date, I integer,
// L blob of bytes, M text blob, N numeric, R double, T date-time, V variable text.
struct trec_polje {
    QString ime;   // upper case
    QChar tip;
    int dolzina = 0;  // declared length of C and V fields
};

struct trec_datoteka {
    QString ime;  // upper case
    std::vector<trec_polje> polje;
    QStringList index;  // entry n: the field names of key n, separated by ","
    QString ime_baze;   // connection name recorded for the table
    bool skupna = false;

    // By exact (upper-case) name; nullptr when the table has no such field.
    const trec_polje* find_field(const QString& name) const;
};

struct TDatoteke {
    QString ime_programa;  // program name: LOGDAT rows, the program's INI file, settings keys
    QString ime_baze;      // default connection name
    QChar driver = QChar('I');
    std::vector<trec_datoteka> tabele;

    virtual ~TDatoteke() = default;

    // Case-insensitive; nullptr when not defined.
    const trec_datoteka* find(const QString& table) const;
    // Registers a table: fields as "NAME:T" or, for text types, "NAME:C10"; keys as
    // "A,B". False (nothing registered) for a name longer than 26 characters or a field
    // definition that cannot be read. A table defined again replaces the old definition.
    bool dodaj(const QString& table, bool shared, const QStringList& fields, const QStringList& indexes = {},
               const QStringList& relations = {}, const QString& database_name = {});
    // The connection name recorded for the table; empty when none.
    QString tabela_ime_baze(const QString& table) const;
};

// None until the main form creates it (program "ZAVIZ", database "MERKO_FIRME").
TDatoteke* table_definitions();
void set_table_definitions(TDatoteke* defs);  // not owned; nullptr clears

// The connection an empty connection name stands for.
QString default_connection_name();

// The program's definition of a table; nullptr when none.
const trec_datoteka* find_table_definition(const QString& table);

// Definitions the generic insert read from database metadata; alive for the whole run.
TDatoteke& scratch_table_definitions();

}  // namespace zeter
