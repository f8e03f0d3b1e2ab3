#pragma once
// Creating and upgrading a database from its table definitions: missing tables are
// created, missing columns added, indexes, generators and numbering triggers made.
// Existing columns are never changed. On Firebird the catalogue is read once per run and
// compared in memory, so that only the needed statements reach the server. Every table is
// done in a transaction of its own; a failed step is reported with its statement, undoes
// that table's step and stops that table, and the run goes on with the next one.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zeter {

struct TDatoteke;
struct trec_datoteka;
struct trec_polje;

struct KreirajVseResult {
    QStringList processed;      // tables worked on, in order
    QStringList failed_tables;  // tables that are not up to date
    QStringList statements;     // every statement that changed the schema, in order
    bool ok() const { return failed_tables.isEmpty(); }
};

// ime_tabele: empty = every table, "TQ_*" = every table beginning with TQ_, else that
// table. brisem_indexe drops and rebuilds the indexes (and triggers) of existing
// tables; ADelamServisNull fills new columns of existing rows with zero values.
KreirajVseResult kreiraj_vse(TDatoteke& defs, const QString& ime_tabele = {}, bool brisem_indexe = false,
                             const QString& baza = {}, bool ADelamServisNull = false);

// CREATE TABLE (or CREATE GLOBAL TEMPORARY TABLE) with the fields for a new table,
// ALTER TABLE ... ADD of the fields for an existing one, in the server kind's form; empty
// without fields, none after the fatal definition error of an unknown type letter.
std::optional<QString> table_statement(const TDatoteke& defs, const trec_datoteka& table, bool exists,
                                       bool temporary, const std::vector<const trec_polje*>& fields,
                                       bool with_domains);

// The type part of a column in CREATE TABLE / ALTER TABLE ADD, beginning with a blank;
// through the domain when with_domains. Empty (after the fatal definition error) for an
// unknown type letter.
QString column_type_sql(const TDatoteke& defs, const trec_datoteka& table, const trec_polje& field,
                        bool with_domains);

}  // namespace zeter
