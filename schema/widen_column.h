#pragma once
// Widening a fixed-length text column of a defined table, the current length of a text
// column, and read access for PUBLIC.

#include <QString>

namespace zeter {

struct TDatoteke;

// Widens Tabela.Polje to Dolzina characters, through the domain MJ_CHAR_<Dolzina> when
// the database has it. BrisiRelacije drops the views, triggers and procedures that
// depend on the column first; one that remains stops the widening with a message.
// True when the column is at least Dolzina long afterwards.
bool zamenjaj_polje(TDatoteke& defs, const QString& Tabela, const QString& Polje, int Dolzina, bool BrisiIndexe = false,
                    bool DatabaseReConnect = false, const QString& Baza = {}, bool BrisiRelacije = false);
// Characters of a text column; 0 when the column is missing or no text.
int polje_dolzina(const TDatoteke& defs, const QString& Tabela, const QString& Polje, const QString& Baza = {});
// GRANT SELECT ... TO PUBLIC on the table, or on every table of the list when empty.
void servis_nastavi_read_only_user(const TDatoteke& defs, const QString& ime_tabele = {});

}  // namespace zeter
