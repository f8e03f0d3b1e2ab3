#pragma once
// Questions to the server's system catalogue about the objects of defined tables:
// tables, columns, generators, triggers, indexes and the table list. Answers follow the
// list's server kind: Firebird RDB$ tables, Oracle ALL_ views of the company's schema,
// any other kind answers false. A query that fails answers false.

#include <QString>

#include <memory>

namespace zeter::memdata {
class MemDataset;
}

namespace zeter {

struct TDatoteke;

// The connection a schema operation uses: the one named, else the main connection,
// else the list's own database.
QString schema_connection(const TDatoteke& defs, const QString& connection_name);

bool tabela_obstaja(const TDatoteke& defs, const QString& ime_tabele, const QString& baza = {});
bool polje_obstaja(const TDatoteke& defs, const QString& ime_tabele, const QString& ime_polja,
                   const QString& baza = {});
// Through the data-access layer: the table is opened and its fields searched.
bool f_polje_obstaja(const TDatoteke& defs, const QString& ime_tabele, const QString& ime_polja,
                     const QString& baza = {});
bool GeneratorObstaja(const TDatoteke& defs, const QString& ImeGen, const QString& Baza = {});
bool TrigerObstaja(const TDatoteke& defs, const QString& ImeTrig, const QString& Baza = {});
// With stev_ix 0 or more the index is the table name followed by the number; below 0
// index_name is used as it stands.
bool index_obstaja(const TDatoteke& defs, const QString& ime_tabele, int stev_ix, const QString& baza = {},
                   const QString& index_name = {});
// The database's tables in IME_TABELE (index "INDEX0", current); empty on any error.
std::unique_ptr<memdata::MemDataset> beri_seznam_tabel(const TDatoteke& defs, const QString& baza = {});
// The upper-cased name is in such a list.
bool table_in_list(const QString& name, memdata::MemDataset& list);

}  // namespace zeter
