#pragma once
// Questions to the server's system catalogue about the objects of defined tables:
// tables, columns, generators, triggers, indexes and the table list. Answers follow the
// list's server kind: Firebird RDB$ tables, Oracle ALL_ views of the company's schema,
// any other kind answers false. A query that fails answers false.

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zeter::memdata {
class MemDataset;
}

namespace zeter {

struct TDatoteke;
struct trec_polje;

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

// The objects of a Firebird database that table definitions make, read from the catalogue
// in a few queries so that an upgrade compares in memory instead of asking per object.
// Names are upper-cased and trimmed. The run that changes the schema records here what it
// made, so that the copy stays the database's state for its own questions.
class CatalogueSnapshot {
public:
    // None for a server kind other than Firebird, or when a catalogue query fails.
    static std::optional<CatalogueSnapshot> read(const TDatoteke& defs, const QString& baza = {});

    bool table(const QString& table) const;
    bool column(const QString& table, const QString& column) const;
    bool index(const QString& table, const QString& index) const;
    bool generator(const QString& name) const;
    bool trigger(const QString& name) const;

    void add_table(const QString& table);
    void add_columns(const QString& table, const std::vector<const trec_polje*>& fields);
    void add_generator(const QString& name);
    void add_trigger(const QString& name);

private:
    QSet<QString> tables_, generators_, triggers_;
    QHash<QString, QSet<QString>> columns_, indexes_;
};

}  // namespace zeter
