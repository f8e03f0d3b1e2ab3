#pragma once
// The store of saved parameter sets: named sets of a dialog's entered values kept in a
// head table (one row per set) and a value table (one row per saved value) of a program
// database. The programs that use saved sets own those tables; the store only checks
// that they are there. Every value reaches SQL as a parameter.

#include <QString>
#include <QStringList>

class QIODevice;

namespace zeter::memdata {
class MemDataset;
}

namespace zeter {

struct TvTqvNastavitev {
    int Sifra = 0;  // 0 = no set
    QString Naziv;
    QString Pregled;
    bool ShranjevanjeGrida = false;
};

class TvShranjeneNastavitvePregledov {
public:
    // Empty program code and database: those of the table definitions. When either
    // table name is empty both become the program code + "_NASTAVITVE" / "_NASTAVITVE_POS".
    explicit TvShranjeneNastavitvePregledov(const QString& ime_programa = {}, const QString& ime_baze = {},
                                           const QString& ime_tabele = {}, const QString& ime_tabele_pos = {});

    const QString& ime_programa() const { return FImePrograma; }
    const QString& ime_baze() const { return FImeBaze; }
    const QString& ime_tabele() const { return FImeTabele; }
    const QString& ime_tabele_pos() const { return FImeTabelePos; }

    // Both tables exist on the store's connection. When they do not, that is said once
    // per connection and tables; every other call of the store then does nothing.
    bool tabele_obstajajo();

    // Makes the set of the code current (empty when there is no such row or the code is 0).
    void TqvTrenutnaNastavitevSifra(int sifra);
    const TvTqvNastavitev& TqvTrenutnaNastavitev() const { return FTqvTrenutnaNastavitev; }

    // The view's sets the user may use, ordered by view and name, with the index "mtN0"
    // on SIFRA. An empty user, a negative user id or menu rights with "+P" list them all.
    bool TqvSeznamNastavitev(memdata::MemDataset& mtN, const QString& uporabnik, const QString& pregled);
    // The value rows of a set ordered by ZS; the cursor on the first.
    bool TqvPreberiNastavitev(memdata::MemDataset& mtNP, int sifra);

    // Stores a new set's head and returns its code; 0 when nothing was stored (no view,
    // no users, a user name that cannot be listed, a code already taken). Code 0 takes
    // the next free code, and another one when a second station took it meanwhile.
    int TqvDodajNastavitev(int sifra, const QString& pregled, const QString& naziv, bool shranjevanje_grida,
                           const QStringList& uporabniki);
    // Stores one value of a set; the ZS used, 0 when nothing was stored.
    int TqvDodajPolje(int sifra, const QString& polje, const QString& vrednost, QIODevice* vrednost_blob = nullptr);
    bool TqvBrisiVsaPolja(int sifra);  // false when the statement failed
    // The value rows first, then the head row.
    bool TqvBrisiNastavitev(int sifra);  // false when a statement failed

    bool PrivzetiFilter = false;
    int FZadnjaZaporedna = 0;
    bool FUporabiZadnjaZS = false;

private:
    bool head_row_exists(int sifra);
    bool insert_head(int sifra, const QString& pregled, const QString& naziv, bool shranjevanje_grida,
                     const QString& uporabniki, bool* duplicate);

    QString FImePrograma;
    QString FImeBaze;
    TvTqvNastavitev FTqvTrenutnaNastavitev;
    QString FImeTabele;
    QString FImeTabelePos;
};

// MAX(field) + 1 within [from, to] (a bound of 0 is open), `from` or 1 for no rows.
// Mode 1 gives the first free code of the range instead. 0 after an error box for a
// table or field that does not exist.
int next_free_code_in_range(const QString& table, int from, int to, const QString& database, const QString& field,
                            int mode = 0);

}  // namespace zeter
