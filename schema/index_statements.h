#pragma once
// The statements that build, drop and rebuild the indexes of defined tables. Index n
// of table T is named T followed by n; extra indexes, defined in DODATNI_INDEKSI, are
// numbered from 101.

#include <QString>

namespace zeter {

struct TDatoteke;

// CREATE [UNIQUE] [DESCENDING] INDEX <T><n> ON T(fields). A "$" in the first two
// characters of `polja` makes it unique, a "#" descending; index 0 is always unique.
// Empty for a server kind without indexes, a descending index on Oracle, or field
// names that are not plain identifiers.
QString create_index_sql_str(const TDatoteke& defs, int Ix, const QString& ime_tabele, const QString& polja);

// Drops every index (every trigger) of the table, silently; constraint indexes stay.
void tabela_brisi_indexe(const TDatoteke& defs, const QString& ime_tabele, const QString& baza = {});
void tabela_brisi_trigerje(const TDatoteke& defs, const QString& ime_tabele, const QString& baza = {});
// Creates the missing indexes of a defined table and its extra indexes; an unknown
// table is reported ("Nepoznano ime tabele T!").
void kreiraj_vse_indexe(const TDatoteke& defs, const QString& ime_tabele, const QString& baza = {});
// Drops all indexes of a defined table (triggers stay).
void brisi_vse_indexe(const TDatoteke& defs, const QString& ime_tabele, const QString& baza = {});
// Creates the table's extra indexes from DODATNI_INDEKSI in ZS order; false when one
// failed (reported).
bool kreiraj_dodatne_indexe(const TDatoteke& defs, const QString& ime_tabele, const QString& baza = {});

// Disconnects and reconnects so that changed metadata is used; left alone while a
// transaction or a dataset is open on it.
void reconnect_for_metadata(const QString& connection_name);

}  // namespace zeter
