#pragma once
// The MJ_ domains through which every column of a defined table is typed on Firebird:
// their SQL, finding which the database has, creating the missing ones, giving existing
// ones their defaults, and moving old columns off system-generated domains.

#include <QString>
#include <QStringList>

#include <memory>

namespace zeter::memdata {
class MemDataset;
}

namespace zeter {

struct TDatoteke;
class TParameterStore;

// "INTEGER", "CHAR(80)" ... of a domain's type letter; empty for an unknown letter.
QString merko_domain_sql_type(QChar tip, int dolzina);
// " DEFAULT 0" ... when the type has a default; empty otherwise.
QString merko_domain_default(QChar tip);
// CREATE DOMAIN for a list entry, with or without its default.
QString create_domain_sql(QChar tip, int dolzina, bool with_default);

void brisi_obstoj_merko_domene(TDatoteke& defs);
bool merko_domena_v_bazi(const TDatoteke& defs, const QString& naziv, const QString& baza = {});
// The database's MJ_ domains: NAZIV, DEF_VAL (null without a default), DOLZINA; index
// "INDEX0" on NAZIV. Empty on any error; read (when given) tells whether the catalogue
// was read.
std::unique_ptr<memdata::MemDataset> beri_seznam_merko_domen(const TDatoteke& defs, const QString& baza = {},
                                                             bool* read = nullptr);

// Makes every listed domain exist. With a connection the database's domain list is read
// once (a "listed" run); with NastaviDefault existing domains without a default get it,
// under the advisory lock of the shared parameter PREVERJAM_MERKO_DOMENE when a store is
// open. False when a statement failed (reported).
bool preveri_merko_domene(TDatoteke& defs, const QString& baza, bool NastaviDefault, TParameterStore* ParamPtr = nullptr);

// Moves user columns on system domains (RDB$...) onto the suite's domains of the same
// type, scale, length and a code page that holds their text. Returns the columns left
// where they are, each "TABLE.COLUMN: reason".
QStringList nastavi_rdb_domain_polja(TDatoteke& defs, const QString& baza);

}  // namespace zeter
