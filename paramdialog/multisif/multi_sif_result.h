#pragma once
// The code selection a multi-code field hands back to its caller: one code, a range
// or a list text of codes and ranges ("1..20,25,-7"), with the code list's names and
// code type, and what its users ask of it: which codes it admits, its smallest and
// largest code, and the SQL condition that restricts a select to it.
//
// Bounds cover included items only: a text of exclusions alone ("-7") admits every
// code but 7 in the membership test, yet gives the bounds 0 and 0. A caller that loops
// from the smallest to the largest code therefore finds nothing for it; such callers
// use the SQL condition, or test membership over the codes that really exist.

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace zeter {

enum TvMultiSifTip { mstEden = 0, mstOdDo = 1, mstVec = 2 };

struct TKatereSifreItem {
    int sif1 = 0, sif2 = 0;    // first and last code (equal for one code)
    int sif12 = 0, sif22 = 0;  // second key parts at the two ends
    bool upostevaj = false;    // included (true) or excluded
    bool operator==(const TKatereSifreItem&) const = default;
};

struct TvMultiSifResult {
    QChar FTipSifre;              // code type letter, upper case
    bool FSifraJeString = false;  // character codes
    QString FImeSifrant;
    std::vector<TKatereSifreItem> KatereSifre;  // element 0 is never used
    bool KatereSifreNastavljene = false;
    QStringList ResListKonto;
    bool FObveznoNastevaj = false;
    QString ImeSifra;             // code field
    TvMultiSifTip Tip = mstEden;
    QVariant Sifra1;
    QVariant Sifra2;
    int Sifra12 = 0;  // second values of the codes
    int Sifra22 = 0;
    // Read by the dialog when it builds the picker.
    bool IzbiraVnosaEdenSifra2 = false;
    QString Vec;      // the list text as entered

    // Sets the values; a second code other than the first makes a range, a list text a list.
    void NastaviVrednosti(TvMultiSifTip ATip, const QVariant& ASifra1, const QVariant& ASifra2, const QString& AVec);
    // Parses the selection into KatereSifre; false on a syntax error (shown with JaviNapako).
    bool NastaviKatereSifre(bool JaviNapako);
    void KatereMinMaxSifra(int& Min, int& Max, bool OkMinMaxVec);
    int MinIntSifra();
    int MaxIntSifra();
    bool OkKatereSifre(int ASifra, bool Default, bool NegativniPogoj);
    // Appends the condition on Alias + Polje to Result (" WHERE " first, " AND " later,
    // nothing of the kind in filter form). A selection that does not read as written (an
    // integer code that is no whole number, an open or unreadable range such as "1.." or
    // "a..z") shows the syntax error naming the part, adds nothing and gives false.
    bool dodaj_pogoj(QString& Result, const QString& Polje, const QString& Alias, bool NegativniPogoj, bool Filter,
                     bool TudiNic);
};

}  // namespace zeter
