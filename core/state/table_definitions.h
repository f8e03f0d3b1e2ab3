#pragma once
// The table definitions (TDatoteke): every table of a program's databases declared in
// a compact text notation, the list of MJ_ domains they need, and the lookups. The core
// library reads them for its SQL routines; the schema library creates and upgrades
// databases from them.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zeter {

class TSplash;

// Field type letters: A auto-increment, B boolean, C fixed text, D date, I integer,
// L blob of bytes, M text blob, N numeric, R double, T date-time, V variable text.
struct trec_polje {
    QString ime;   // upper case
    QChar tip;
    int dolzina = 0;    // declared length of C and V fields; 4000 for a memo given none
    QString def_vred;   // default exactly as written, used as an SQL literal
    bool not_null = false;
};

struct trec_datoteka {
    QString ime;  // upper case, without a "#DEF#" prefix
    std::vector<trec_polje> polje;
    QStringList index;  // entry n: the field names of key n, separated by ","; "$" unique, "#" descending
    QStringList relacije;         // kept verbatim
    QString relacije_obvestilo;   // kept verbatim
    QString ime_baze;   // connection name recorded for the table; empty = the list's database
    bool skupna = false;
    bool def_vred = false;  // "#DEF#": columns without a default get their type's default
    bool naredi_relacije = false;
    bool naredi_seznam = false;
    bool temporary = false;

    // By exact (upper-case) name; nullptr when the table has no such field.
    const trec_polje* find_field(const QString& name) const;
};

// One MJ_ domain of the list: the domain of a type letter (and length for C and V).
struct rec_merko_domene {
    QString naziv;
    QChar tip;
    int dolzina = 0;
    bool obstaja = false;  // known to exist in the database last examined
};

// "MJ_INTEGER", "MJ_CHAR_80" ...; empty for a letter that has no domain.
QString merko_domain_name(QChar tip, int dolzina);

struct TDatoteke {
    bool skupne_tabele_definirane = false;
    int count_skupnih_tabel = 0;
    bool naredi_relacije_za_tabele = false;
    bool naredi_seznam_za_tabele = false;
    int ix_sifrant_partner = 0;
    QString ime_programa;  // program name: LOGDAT rows, the program's INI file, settings keys
    QString ime_baze;      // default connection name
    QChar driver = QChar('I');
    bool Bde_SqlOra8_dll = false;
    int count_lokalnih_tabel = 0;
    int dodaj_char_merko_domene = 0;  // 0 or more: the fixed-text domains are listed in advance
    std::vector<rec_merko_domene> merko_domene;
    TSplash* Pspl = nullptr;  // not owned: step texts go here instead of an own window
    std::vector<trec_datoteka> tabele;  // in registration order; a name may repeat

    virtual ~TDatoteke() = default;

    // Case-insensitive; the first registered; nullptr when not defined.
    const trec_datoteka* find(const QString& table) const;
    int index_of(const QString& table) const;  // -1 when not defined
    // Registers a table: fields "NAME:T", "NAME:C10", "NAME:IN" (not null), "NAME:C1:'A'"
    // (default); keys "A,B". A definition error (a name over 26 characters, a field
    // without a colon) goes to the definition-error handler; the registration still
    // completes. False after such an error.
    bool dodaj(const QString& naziv, bool skupna, const QStringList& polje, const QStringList& index = {},
               const QStringList& relacije = {}, const QString& relacije_obvestilo = {},
               const QString& ime_baze = {}, bool temporary = false);
    // Lists the domain of a type and length unless it is listed; an unknown letter is a
    // definition error.
    void dodaj_merko_domene(QChar tip, int dolzina, bool obstaja = false);
    // The connection name recorded for the table; empty when none.
    QString tabela_ime_baze(const QString& table) const;
};

// Definition errors are programming errors of the definitions. The handler gets the
// message lines; without one a TableDefinitionError is thrown (tests). The program
// installs a handler that shows the fatal error and ends the application.
struct TableDefinitionError {
    QString message;
};
using DefinitionErrorHandler = std::function<void(const QStringList& lines)>;
DefinitionErrorHandler set_definition_error_handler(DefinitionErrorHandler handler);  // returns the previous one
void report_definition_error(const QStringList& lines);

// None until the main form creates it (program "ZAVIZ", database "MERKO_FIRME").
TDatoteke* table_definitions();
void set_table_definitions(TDatoteke* defs);  // not owned; nullptr clears
// The attachments database's list, searched second; none in this program.
TDatoteke* attachments_table_definitions();
void set_attachments_table_definitions(TDatoteke* defs);

// The connection an empty connection name stands for.
QString default_connection_name();

// The definition of a table (a schema prefix stripped) in the program's list, else in
// the attachments list; nullptr when none. `position` is its place in that list.
const trec_datoteka* find_table_definition(const QString& table, int* position = nullptr);
// The ime_baze of that definition; empty when none.
QString tabela_ime_baze(const QString& table);

// Definitions the generic insert read from database metadata; alive for the whole run.
TDatoteke& scratch_table_definitions();

}  // namespace zeter
